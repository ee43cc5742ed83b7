#pragma once
// One printer of a fleet as the loop keeps it: its route, where its current poll stands, and
// the network exchange of that poll (the completion for each of its steps).
#include "fleet/fleet.h"
#include "fleet/io_backend.h"
#include "fleet/lock_attempt.h"
#include "fleet/printer_route.h"

#include <array>
#include <cstdint>
#include <optional>

namespace quor::fleet {

class NetworkExchange;

enum class Phase {
    Idle,        // no poll running; waits for its next due time in Run
    LookingUp,   // its route is asked on a pool, or waits for its spooler's gate
    WaitingSlot, // its route is known; waits for room among the exchanges in flight
    WaitingLock, // another program holds its lock; tried again at the timer
    Connecting,
    Sending,
    Receiving,
    OnPool, // a USB exchange on the pool
};

// What a printer has on a pool.
enum class Job { None, Lookup, Usb };

// Made where the printer is added (the caller's thread), with its id from the hand-over and its
// index from the loop, so that the loop's first round finds it ready.
struct FleetTarget final : IoCompletion {
    FleetTarget(NetworkExchange& exchange, Target config)
        : exchange(exchange), config(std::move(config))
    {
    }

    // The step in flight completed (network_exchange.cpp).
    void Complete(std::int64_t result) override;
    bool Exchanging() const
    {
        return phase == Phase::Connecting || phase == Phase::Sending || phase == Phase::Receiving;
    }

    NetworkExchange& exchange;
    // Its place among the loop's printers: id - 1, since ids are given out in the order the
    // loop takes the printers.
    std::size_t index = 0;
    TargetId id = 0;
    const Target config;

    std::optional<PrinterRoute> route;
    bool routeFixed = false;
    Clock::time_point routeAt{};
    bool lastFailed = false;
    // The printer itself failed its last poll that got as far as asking it (its exchange or
    // lookup ran and gave no record): a suspect, which waits behind the others for room among the
    // exchanges and for threads, and takes at most half of them. A poll that ended before it
    // asked (a round's time limit while it waited for room, a lock held elsewhere) leaves it so.
    bool suspect = false;
    // The current poll has asked the printer or looked up its route.
    bool asked = false;
    // A queue's spooler (SpoolerGates::SpoolerOf).
    std::wstring spooler;
    // Its job on a pool: while one runs no other is started for it, and its result answers
    // whichever poll of the printer waits for it when it ends (a poll that ended meanwhile, at
    // a round's time limit or a stop, leaves it to the next).
    Job job = Job::None;
    bool removed = false;

    // The current poll; a wait of an earlier poll is recognised by its number.
    std::uint64_t poll = 0;
    Phase phase = Phase::Idle;
    bool inRound = false;
    // The current poll was asked for (PollNow): it leaves the regular times as they are.
    bool extraPoll = false;
    Clock::time_point due{};
    Clock::time_point nextDue{};
    Clock::time_point deadline{};
    std::uint64_t timer = 0;
    Clock::duration lockPause{};

    LockAttempt lock;
    IoBackend::Connection connection = IoBackend::NoConnection;
    // Its exchange counts among the suspects' (InFlightBudget).
    bool suspectSlot = false;
    std::size_t sent = 0;
    std::size_t received = 0;
    std::array<std::uint8_t, StatusRecordLength> reply{};
    // Set when the loop cancelled the step in flight; the exchange ends with this reason (or
    // without a result when it was stopped or removed).
    bool cancelling = false;
    bool silent = false;
    native::Failure cancelReason;
};

} // namespace quor::fleet
