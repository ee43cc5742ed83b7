#pragma once
// What the exporter knows about its fleet: each printer's latest poll, since when it has been in
// its state, its polls and failures by reason, the figures of the polling itself, and how the
// last reload of the targets went. Results write it as they come; scrapes and the status page
// read a copy, so a scrape never waits for a printer.
//
// Each printer is polled at fixed times from its first poll, one interval apart; a poll that
// takes longer than the interval lets the regular times it overlaps pass and is followed by the
// next one still ahead (the engine's rule). So a result tells when the printer's next poll is
// due, and a printer whose due time has passed without a result has a poll under way.
//
// A printer keeps its id, its record and its counters for as long as a configuration names it
// (by its canonical text); a reload that drops it drops them, one that brings it back starts
// it afresh.
#include "tools/exporter/core/poll_outcome.h"
#include "tools/shared/target_file.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tp7xx::exporter {

using SteadyClock = std::chrono::steady_clock;
using PrinterId = std::uint64_t;

struct PrinterRecord {
    PrinterId id = 0;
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

// How the configuration was last read: at start (successful, its time the start), then at each
// reload. A reload that failed kept the printers as they were.
struct ReloadFigures {
    bool lastSucceeded = true;
    std::chrono::system_clock::time_point lastSuccess{};
    std::string lastError; // empty after a success
};

struct FleetSnapshot {
    std::vector<PrinterRecord> printers; // in the configuration's order
    PollFigures polls;
    ReloadFigures reload;
    // Every printer of the first configuration has had a result; stays so once it is.
    bool ready = false;
};

// A poll's result for whoever waits for it; none when the printer left the configuration.
using PollWatch = std::function<void(const std::optional<PollOutcome>&)>;

// What a configuration changed: the printers to poll from now on, and those to stop polling.
struct ConfigurationChange {
    std::vector<std::pair<PrinterId, cli::FleetTarget>> added;
    std::vector<PrinterId> removed;
};

class FleetState {
public:
    // Every printer is polled every `interval`; `targets` are the first configuration (ids 1 to
    // N in their order).
    FleetState(std::vector<cli::FleetTarget> targets, std::chrono::milliseconds interval);
    FleetState(const FleetState&) = delete;
    FleetState& operator=(const FleetState&) = delete;

    // Replaces the configuration. A printer whose canonical text stays keeps its id, its record
    // and its counters (its labels are the new ones); the others come and go.
    ConfigurationChange Configure(std::vector<cli::FleetTarget> targets);
    void NoteReload(bool succeeded, const std::string& error,
                    std::chrono::system_clock::time_point when);

    std::vector<PrinterId> Ids() const;
    // Whether a printer of this canonical text is configured.
    bool Configured(const std::string& text) const;
    // The printer a /probe target names: written as on a line of the targets file, or as the
    // bare queue name, address or device path (when that names one printer only).
    std::optional<PrinterId> Find(const std::string& text) const;
    std::optional<cli::FleetTarget> Target(PrinterId id) const;
    std::optional<PollOutcome> Last(PrinterId id) const;

    // Both safe from any thread. A result for a printer no longer configured is dropped.
    void Record(PrinterId id, PollOutcome outcome);
    // With the polls under way at `now`.
    FleetSnapshot Snapshot(SteadyClock::time_point now = SteadyClock::now()) const;
    // Changes with every result and configuration: a copy made at the same version is the same.
    std::uint64_t Version() const;
    bool Ready() const;

    // Calls `done` once with the result of the printer's next poll to end after `pollsBefore`
    // of its polls had ended, or with none when the printer leaves the configuration: at once,
    // on the calling thread, when that poll has ended already (or the printer is not
    // configured), else on the thread that records the result (the fleet's), after the state's
    // lock is given back; `done` must not block. Returns a number for CancelWatch (0 when `done`
    // has been called already).
    std::uint64_t WatchPoll(PrinterId id, std::uint64_t pollsBefore, PollWatch done) const;
    // True when the watch was waiting and will not be called; false when it has been called, or
    // is being called.
    bool CancelWatch(std::uint64_t watch) const;
    // Polls of the printer that have ended; none for a printer not configured.
    std::optional<std::uint64_t> Polls(PrinterId id) const;

private:
    PrinterRecord* Printer(PrinterId id);
    const PrinterRecord* Printer(PrinterId id) const;
    void Index();

    std::chrono::milliseconds interval;
    struct Watch {
        std::uint64_t number = 0;
        std::uint64_t pollsBefore = 0;
        PollWatch done;
    };
    // Takes the watches of the printer that its `polls` answer (all of them when it is gone).
    std::vector<Watch> Answered(PrinterId id, const PrinterRecord* printer) const;
    // Configure's work under the lock; the watches of the printers gone go to `gone`, to be
    // answered once the lock is given back.
    ConfigurationChange Replace(std::vector<cli::FleetTarget> targets, std::vector<Watch>& gone);

    mutable std::mutex guard;
    mutable std::unordered_map<PrinterId, std::vector<Watch>> watches;
    mutable std::uint64_t nextWatch = 1;
    std::vector<PrinterRecord> printers;
    std::unordered_map<PrinterId, std::size_t> indexOf;
    PrinterId nextId = 1;
    std::unordered_map<std::string, PrinterId> byText;
    std::unordered_map<std::string, std::optional<PrinterId>> byName; // none: several printers
    std::unordered_set<PrinterId> awaited; // of the first configuration, still without a result
    bool ready = false;
    PollFigures figures;
    ReloadFigures reload;
    std::uint64_t version = 0;
};

// What "state" means for `since`: the same key means the same state.
std::string StateKey(const PollOutcome& outcome);

} // namespace tp7xx::exporter
