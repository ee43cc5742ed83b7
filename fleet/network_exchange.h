#pragma once
// One network status exchange on the event loop, step by step: the socket opened and connected,
// the request 1B 41 00 sent, the 32-byte reply received. The request, the reply's length and the
// bounds (the connect's 10000 ms, the reply's 10000 ms from the request's last byte) are the
// single call's (lcl/), and each fault is the value the blocking transport raises for it, told by
// the one table (route/failure.h). The loop begins it once the printer's lock is held and hears
// of its end; the connection is closed before the loop gives the lock back.
#include "fleet/fleet_target.h"
#include "fleet/in_flight_budget.h"
#include "fleet/io_backend.h"
#include "lcl/device_exchange_timing.h"

#include <chrono>
#include <cstdint>

namespace quor::fleet {

class NetworkExchange {
public:
    static constexpr std::chrono::milliseconds ConnectTimeout{lcl::ConnectTimeoutMs};
    static constexpr std::chrono::milliseconds ReplyTimeout{lcl::ReplyTimeoutMs};

    // Where an exchange reports: the timers of its bounds and its end.
    class Owner {
    public:
        virtual void SetTimer(FleetTarget& target, Clock::time_point at) = 0;
        // The exchange is over: its record is in target.reply when `failure` is Ok. A stopped or
        // removed printer's exchange ends so too, target.silent or target.removed set. The
        // connection is still open: Close closes it.
        virtual void Ended(FleetTarget& target, native::Failure failure) = 0;

    protected:
        ~Owner() = default;
    };

    NetworkExchange(IoBackend& backend, InFlightBudget& budget, Owner& owner)
        : backend(backend), budget(budget), owner(owner)
    {
    }

    enum class Begun { Connecting, NoDescriptor, Failed };
    // Opens the connection and starts the connect. Failed leaves the reason in `failure`; nothing
    // is open unless it is Connecting.
    Begun Begin(FleetTarget& target, Clock::time_point now, native::Failure& failure);
    // The completion of the step in flight.
    void Advance(FleetTarget& target, std::int64_t result);
    // The bound of the step in flight ran out (its timer).
    void Expire(FleetTarget& target);
    // Ends the step in flight soon, with `reason`, or without a result when `silent`.
    void Cancel(FleetTarget& target, native::Failure reason, bool silent);
    // Closes the connection, if one is open.
    void Close(FleetTarget& target);

private:
    IoBackend& backend;
    InFlightBudget& budget;
    Owner& owner;
};

} // namespace quor::fleet
