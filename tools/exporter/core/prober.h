#pragma once
// /probe's polls: a configured printer's status now, from the exporter's own fleet engine. A
// result that ended a moment ago answers at once; else the poll under way is waited for, or the
// engine is asked to poll the printer now. So a probe costs one status exchange at most whatever
// the fleet's size, and never meets the exporter's own poll of the printer at its lock. A probe
// answers by its deadline (the scrape's time-out): a printer that has not answered by then is
// reported as timed out, and its poll goes on in the background.
#include "tools/exporter/core/fleet_state.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>

namespace tp7xx::exporter {

// Asks the engine for a poll of the printer now (FleetPoller::PollNow); false for one not
// configured.
using PollNowFunction = std::function<bool(PrinterId)>;

class Prober {
public:
    // A result that ended at most `freshFor` before the probe came answers it.
    Prober(const FleetState& state, PollNowFunction pollNow, std::chrono::milliseconds freshFor);
    Prober(const Prober&) = delete;
    Prober& operator=(const Prober&) = delete;

    // The printer's status by `deadline`, on the calling thread. None when Stop ended it (or
    // came first), or when the printer is no longer configured.
    std::optional<PollOutcome> Probe(PrinterId id, SteadyClock::time_point deadline);
    // Ends the probes under way and refuses new ones. Safe from any thread.
    void Stop();
    // Probes under way.
    std::size_t Running() const { return running.load(); }

private:
    const FleetState& state;
    PollNowFunction pollNow;
    std::chrono::milliseconds freshFor;
    std::atomic<bool> stopping{false};
    std::atomic<std::size_t> running{0};
};

} // namespace tp7xx::exporter
