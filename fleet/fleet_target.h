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
    LookingUp,   // its route is asked on the pool
    WaitingSlot, // its route is known; waits for room among the exchanges in flight
    WaitingLock, // another program holds its lock; tried again at the timer
    Connecting,
    Sending,
    Receiving,
    OnPool, // a USB exchange on the pool
};

struct FleetTarget final : IoCompletion {
    FleetTarget(NetworkExchange& exchange, std::size_t index, TargetId id, Target config)
        : exchange(exchange), index(index), id(id), config(std::move(config))
    {
    }

    // The step in flight completed (network_exchange.cpp).
    void Complete(std::int64_t result) override;
    bool Exchanging() const
    {
        return phase == Phase::Connecting || phase == Phase::Sending || phase == Phase::Receiving;
    }

    NetworkExchange& exchange;
    const std::size_t index;
    const TargetId id;
    const Target config;

    std::optional<PrinterRoute> route;
    bool routeFixed = false;
    Clock::time_point routeAt{};
    bool lastFailed = false;
    bool lockPrepared = false;
    bool removed = false;

    // The current poll; a pool job or timer of an earlier poll is recognised by its number.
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
