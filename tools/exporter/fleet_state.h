#pragma once
// What the exporter knows about its fleet: each printer's latest poll, since when it has been in
// its state, its polls and failures by reason, and the rounds. Polls write it as they end;
// scrapes and the status page read a copy, so a scrape never waits for a printer.
#include "tools/cli/target_file.h"
#include "tools/exporter/poll_outcome.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tp7xx::exporter {

struct PrinterRecord {
    cli::FleetTarget target;
    std::optional<PollOutcome> last; // none before the first poll ends
    // When the printer came into its current state (up with this print state, or down for this
    // reason); the first poll's end at first.
    std::chrono::system_clock::time_point since{};
    std::uint64_t polls = 0;
    std::array<std::uint64_t, FailureReasons.size()> failures{};
};

struct RoundFigures {
    std::uint64_t rounds = 0;                     // rounds whose polls have all ended
    std::optional<std::chrono::nanoseconds> last; // the last such round's duration
    std::uint64_t skipped = 0; // polls left out because the printer's last one had not ended
    std::size_t inFlight = 0;  // polls started and not yet ended
};

struct FleetSnapshot {
    std::vector<PrinterRecord> printers;
    RoundFigures rounds;
};

class FleetState {
public:
    explicit FleetState(std::vector<cli::FleetTarget> targets);
    FleetState(const FleetState&) = delete;
    FleetState& operator=(const FleetState&) = delete;

    std::size_t Size() const { return size; }
    const cli::FleetTarget& Target(std::size_t index) const;
    // The printer whose canonical text this is: the targets a probe may reach.
    std::optional<std::size_t> Find(const std::string& text) const;

    // All safe from any thread.
    void PollStarted();
    void PollSkipped();
    void Record(std::size_t index, PollOutcome outcome);
    void RoundEnded(std::chrono::nanoseconds duration);
    FleetSnapshot Snapshot() const;

private:
    std::size_t size;
    mutable std::mutex guard;
    std::vector<PrinterRecord> printers;
    RoundFigures rounds;
};

// What "state" means for `since`: the same key means the same state.
std::string StateKey(const PollOutcome& outcome);

} // namespace tp7xx::exporter
