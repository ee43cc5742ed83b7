#pragma once
// /probe's polls: a configured printer's status now, from the exporter's own fleet engine. A
// result that ended a moment ago answers at once; else the poll under way is waited for, or the
// engine is asked to poll the printer now. So a probe costs one status exchange at most whatever
// the fleet's size, and never meets the exporter's own poll of the printer at its lock. A probe
// answers by its deadline (the scrape's time-out): a printer that has not answered by then is
// reported as timed out, and its poll goes on in the background.
//
// A probe waits on no thread: its answer comes from the fleet's thread as the result is
// recorded, or from the prober's one deadline thread, so that a front can answer it without
// handing it to a thread of its own first (each hand-over costs tens of microseconds).
#include "tools/exporter/core/fleet_state.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace tp7xx::exporter {

// Asks the engine for a poll of the printer now (FleetPoller::PollNow); false for one not
// configured.
using PollNowFunction = std::function<bool(PrinterId)>;
// A probe's answer: the printer's status, or none when the prober stopped (or came first) or
// the printer is no longer configured. It must not block.
using ProbeDone = std::function<void(std::optional<PollOutcome>)>;

class Prober {
public:
    // A result that ended at most `freshFor` before the probe came answers it.
    Prober(const FleetState& state, PollNowFunction pollNow, std::chrono::milliseconds freshFor);
    ~Prober();
    Prober(const Prober&) = delete;
    Prober& operator=(const Prober&) = delete;

    // Calls `done` once with the printer's status by `deadline`: on the calling thread when it
    // is known at once (a fresh result, a printer not configured, a stopped prober), else from
    // the fleet's thread as the result comes, or from the prober's deadline thread at the
    // deadline.
    void Probe(PrinterId id, SteadyClock::time_point deadline, ProbeDone done);
    // The same on the calling thread, waiting for the answer.
    std::optional<PollOutcome> Probe(PrinterId id, SteadyClock::time_point deadline);
    // Answers the probes under way with none, refuses new ones and ends the deadline thread.
    // Safe from any thread but the prober's own callbacks.
    void Stop();
    // Probes under way.
    std::size_t Running() const;

private:
    struct Pending {
        PrinterId id = 0;
        SteadyClock::time_point start;
        SteadyClock::time_point deadline;
        ProbeDone done;
        std::uint64_t watch = 0;
    };

    // Answers probe `number` unless the deadline or a stop came first.
    void Finish(std::uint64_t number, std::optional<PollOutcome> outcome);
    void RunDeadlines();

    const FleetState& state;
    PollNowFunction pollNow;
    std::chrono::milliseconds freshFor;
    mutable std::mutex guard;
    std::condition_variable changed;
    std::map<std::uint64_t, Pending> pending;
    std::multimap<SteadyClock::time_point, std::uint64_t> byDeadline;
    std::uint64_t nextNumber = 1;
    // When the deadline thread wakes by itself next (the earliest deadline it waits for; the
    // end of time when it waits for none). A probe whose deadline is later needs no wake-up:
    // probes that finish leave their deadline's wake-up standing.
    SteadyClock::time_point wakeAt = SteadyClock::time_point::max();
    bool stopping = false;
    std::thread deadlines;
};

} // namespace tp7xx::exporter
