#pragma once
// What the exporter knows about its fleet: each printer's latest poll, since when it has been in
// its state, its polls and failures by reason, and the figures of the polling itself. Results
// write it as they come; scrapes and the status page read a copy, so a scrape never waits for a
// printer.
//
// Each printer is polled at fixed times from its first poll, one interval apart; a poll that
// takes longer than the interval lets the regular times it overlaps pass and is followed by the
// next one still ahead (the engine's rule). So a result tells when the printer's next poll is
// due, and a printer whose due time has passed without a result has a poll under way.
#include "tools/shared/target_file.h"
#include "tools/exporter/core/poll_outcome.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tp7xx::exporter {

using SteadyClock = std::chrono::steady_clock;

struct PrinterRecord {
    cli::FleetTarget target;
    std::optional<PollOutcome> last; // none before the first poll ends
    // When the printer came into its current state (up with this print state, or down for this
    // reason); the first poll's end at first.
    std::chrono::system_clock::time_point since{};
    std::uint64_t polls = 0;
    std::array<std::uint64_t, FailureReasons.size()> failures{};
    SteadyClock::time_point nextDue{}; // once a poll has ended
};

// The upper bounds of the buckets polls are counted in, in seconds. A poll is bounded by the
// lock's 5 s, the connect's 10 s and the reply's 10 s: a silent printer's lands above 10.
constexpr std::array<double, 12> PollDurationBounds{0.005, 0.01, 0.025, 0.05, 0.1, 0.25,
                                                    0.5,   1,    2.5,   5,    10,  30};

struct PollFigures {
    // Polls of every printer by duration (from the due time to the result): polls[i] those that
    // took at most PollDurationBounds[i] and more than the bound before; the last, those above
    // every bound.
    std::array<std::uint64_t, PollDurationBounds.size() + 1> byDuration{};
    std::uint64_t ended = 0;
    std::chrono::nanoseconds durationSum{};
    // Regular poll times that passed while the printer's previous poll was under way, counted
    // as that poll ends.
    std::uint64_t skipped = 0;
    // Printers whose poll is due and has not ended: their next due time has passed, or they have
    // had no result yet.
    std::size_t inFlight = 0;
};

struct FleetSnapshot {
    std::vector<PrinterRecord> printers;
    PollFigures polls;
};

class FleetState {
public:
    // Every printer is polled every `interval`.
    FleetState(std::vector<cli::FleetTarget> targets, std::chrono::milliseconds interval);
    FleetState(const FleetState&) = delete;
    FleetState& operator=(const FleetState&) = delete;

    std::size_t Size() const { return size; }
    const cli::FleetTarget& Target(std::size_t index) const;
    // The printer whose canonical text this is: the targets a probe may reach.
    std::optional<std::size_t> Find(const std::string& text) const;

    // Both safe from any thread.
    void Record(std::size_t index, PollOutcome outcome);
    // With the polls under way at `now`.
    FleetSnapshot Snapshot(SteadyClock::time_point now = SteadyClock::now()) const;

private:
    std::size_t size;
    std::chrono::milliseconds interval;
    mutable std::mutex guard;
    std::vector<PrinterRecord> printers;
    PollFigures figures;
};

// What "state" means for `since`: the same key means the same state.
std::string StateKey(const PollOutcome& outcome);

} // namespace tp7xx::exporter
