/*
 * Holds the records of all printers behind one mutex, with lookups by id, by canonical text and by
 * name that are rebuilt whenever the list is replaced. Configure swaps the list and says what came
 * and went; Record files each result, updates the figures and hands the result to the watches it
 * answers. Watches are taken out of the table under the lock but called after it is released,
 * since the mutex is not recursive and a watcher may call back in. Every change raises the
 * version.
 */
#include "tools/exporter/core/fleet_state.h"

#include "common/unicode.h"
#include "lcl/status_info.h"

#include <algorithm>
#include <iterator>

namespace tp7xx::exporter {

std::string StateKey(const PollOutcome& outcome)
{
    // The prefix keeps the two kinds of state apart: the reason "busy" gives "down: busy", while a
    // print state "busy" gives "up: busy".
    if (!outcome.Up()) {
        return std::string("down: ") + ReasonLabel(outcome.reason);
    }
    return "up: " +
           quor::common::WideToUtf8(quor::lcl::StatusInfo(outcome.Record()).printStateText);
}

// An interval of zero or less becomes 1 ms, because Record divides by it.
FleetState::FleetState(std::vector<cli::FleetTarget> targets, std::chrono::milliseconds interval)
    : interval(std::max(interval, std::chrono::milliseconds(1)))
{
    Configure(std::move(targets));
    for (const auto& printer : printers) {
        awaited.insert(printer.id);
    }
    // Set again on purpose: Configure ran while awaited was still empty and so has already turned
    // ready on. Only a first configuration without printers is ready at once.
    ready = awaited.empty();
    reload.lastSuccess = std::chrono::system_clock::now();
}

// The watches of dropped printers are called here, with no outcome, once Replace has returned and
// so released the lock.
ConfigurationChange FleetState::Configure(std::vector<cli::FleetTarget> targets)
{
    std::vector<Watch> gone;
    ConfigurationChange change = Replace(std::move(targets), gone);
    for (const Watch& watch : gone) {
        watch.done(std::nullopt);
    }
    return change;
}

// Builds the new list in the order of the targets, moving over the records whose text is known
// already. With printers 1 (A) and 2 (B), the targets B, C give the list 2, 3: C is added with a
// new id, 1 is removed. Ids only count up, so a text that comes back gets a new one.
ConfigurationChange FleetState::Replace(std::vector<cli::FleetTarget> targets,
                                        std::vector<Watch>& gone)
{
    const std::lock_guard<std::mutex> hold(guard);
    ConfigurationChange change;
    std::vector<PrinterRecord> next;
    next.reserve(targets.size());
    for (auto& target : targets) {
        const auto kept = byText.find(target.text);
        if (kept != byText.end()) {
            // The record moves with its id, counters and last result; only the target is replaced,
            // which brings in new labels.
            PrinterRecord printer = std::move(printers[indexOf.at(kept->second)]);
            printer.target = std::move(target);
            next.push_back(std::move(printer));
            continue;
        }
        PrinterRecord printer;
        printer.id = nextId++;
        printer.target = std::move(target);
        change.added.emplace_back(printer.id, printer.target);
        next.push_back(std::move(printer));
    }
    std::unordered_set<PrinterId> staying;
    for (const auto& printer : next) {
        staying.insert(printer.id);
    }
    // indexOf still describes the old list here, so an id in it that is not staying has been
    // dropped. This has to come before Index rebuilds it.
    for (const auto& [id, index] : indexOf) {
        if (staying.count(id) == 0) {
            change.removed.push_back(id);
            awaited.erase(id);
        }
    }
    // The ids were gathered from an unordered map; sorting gives callers a fixed order.
    std::sort(change.removed.begin(), change.removed.end());
    printers = std::move(next);
    Index();
    // Dropping the last printer still awaited also completes the first round. Once true, ready is
    // not taken back here.
    ready = ready || awaited.empty();
    ++version;
    for (const PrinterId id : change.removed) {
        std::vector<Watch> answered = Answered(id, nullptr);
        std::move(answered.begin(), answered.end(), std::back_inserter(gone));
    }
    return change;
}

// Must be called with the lock held and after each change of the list, because indexOf stores
// positions in it.
void FleetState::Index()
{
    indexOf.clear();
    byText.clear();
    byName.clear();
    for (std::size_t i = 0; i < printers.size(); ++i) {
        const PrinterRecord& printer = printers[i];
        indexOf.emplace(printer.id, i);
        byText.emplace(printer.target.text, printer.id);
        const auto named = byName.emplace(printer.target.target.Name(), printer.id);
        // A second printer of the same name empties the entry instead of replacing it, so an
        // ambiguous name leads to neither. A third one finds the entry taken as well and leaves it
        // empty.
        if (!named.second) {
            named.first->second.reset();
        }
    }
}

void FleetState::NoteReload(bool succeeded, const std::string& error,
                            std::chrono::system_clock::time_point when)
{
    const std::lock_guard<std::mutex> hold(guard);
    reload.lastSucceeded = succeeded;
    reload.lastError = succeeded ? std::string() : error;
    // A failed reload keeps the time of the last good one, so its age can still be told.
    if (succeeded) {
        reload.lastSuccess = when;
    }
    ++version;
}

std::vector<PrinterId> FleetState::Ids() const
{
    const std::lock_guard<std::mutex> hold(guard);
    std::vector<PrinterId> ids;
    ids.reserve(printers.size());
    for (const auto& printer : printers) {
        ids.push_back(printer.id);
    }
    return ids;
}

bool FleetState::Configured(const std::string& text) const
{
    const std::lock_guard<std::mutex> hold(guard);
    return byText.count(text) != 0;
}

std::optional<PrinterId> FleetState::Find(const std::string& text) const
{
    // Read as a line of the targets file without looking at anything the text names: which
    // paths exist is nobody's business until the allow-list has said yes.
    const std::optional<std::string> canonical = cli::TargetTextOf(text);
    const std::lock_guard<std::mutex> hold(guard);
    if (canonical) {
        const auto found = byText.find(*canonical);
        if (found != byText.end()) {
            return found->second;
        }
    }
    // An unknown name and a name shared by several printers both give none.
    const auto named = byName.find(text);
    return named == byName.end() ? std::nullopt : named->second;
}

// The pointer leads into the printers vector, so it holds only while the caller keeps the lock: a
// reconfiguration replaces the vector.
PrinterRecord* FleetState::Printer(PrinterId id)
{
    const auto found = indexOf.find(id);
    return found == indexOf.end() ? nullptr : &printers[found->second];
}

const PrinterRecord* FleetState::Printer(PrinterId id) const
{
    const auto found = indexOf.find(id);
    return found == indexOf.end() ? nullptr : &printers[found->second];
}

std::optional<cli::FleetTarget> FleetState::Target(PrinterId id) const
{
    const std::lock_guard<std::mutex> hold(guard);
    const PrinterRecord* printer = Printer(id);
    return printer == nullptr ? std::nullopt : std::optional<cli::FleetTarget>(printer->target);
}

std::optional<PollOutcome> FleetState::Last(PrinterId id) const
{
    const std::lock_guard<std::mutex> hold(guard);
    const PrinterRecord* printer = Printer(id);
    return printer == nullptr ? std::nullopt : printer->last;
}

std::optional<std::uint64_t> FleetState::Polls(PrinterId id) const
{
    const std::lock_guard<std::mutex> hold(guard);
    const PrinterRecord* printer = Printer(id);
    return printer == nullptr ? std::nullopt : std::optional<std::uint64_t>(printer->polls);
}

void FleetState::Record(PrinterId id, PollOutcome outcome)
{
    const std::string key = StateKey(outcome);
    // A result stamped before its due time counts as zero; a negative duration would wrap to a
    // huge number in the unsigned cast below.
    const std::chrono::nanoseconds took = std::max(outcome.Duration(), std::chrono::nanoseconds(0));
    // The regular times this poll overlapped; the next poll is at the first one after its end.
    const std::uint64_t passed = static_cast<std::uint64_t>(took / interval);
    const double seconds = std::chrono::duration<double>(took).count();
    // Finds the first bound not below the duration: exactly 5 s falls in the bucket of bound 5
    // (index 9), 31 s in the extra one after the last bound (index 12).
    const auto bucket = static_cast<std::size_t>(
        std::lower_bound(PollDurationBounds.begin(), PollDurationBounds.end(), seconds) -
        PollDurationBounds.begin());

    std::vector<Watch> answered;
    std::optional<PollOutcome> result;
    {
        const std::lock_guard<std::mutex> hold(guard);
        PrinterRecord* printer = Printer(id);
        // The printer may have been dropped while its poll was under way; nothing is counted then.
        if (printer == nullptr) {
            return;
        }
        // Compared before last is overwritten. A repeated state keeps its since; a first result or
        // a different key moves it to this poll's end.
        if (!printer->last || StateKey(*printer->last) != key) {
            printer->since = outcome.finished;
        }
        ++printer->polls;
        if (!outcome.Up()) {
            ++printer->failures.at(ReasonIndex(outcome.reason));
        }
        // With an interval of 30 s, a poll due at 0 that took 70 s overlapped the times 30 and 60:
        // passed is 2, the next due time is 90 and skipped grows by 2.
        printer->nextDue = outcome.result.due + interval * (passed + 1);
        // The outcome is moved from here, so everything read from it has to come earlier.
        printer->last = std::move(outcome);
        ++figures.byDuration[bucket];
        ++figures.ended;
        figures.durationSum += took;
        figures.skipped += passed;
        if (!ready && awaited.erase(id) != 0 && awaited.empty()) {
            ready = true;
        }
        ++version;
        // Must follow the new count and the new last, which Answered checks the watches against.
        answered = Answered(id, printer);
        if (!answered.empty()) {
            // Copied under the lock, since the record may be gone by the time the watches are
            // called.
            result = printer->last;
        }
    }
    // Outside the lock: a watcher may ask the state again.
    for (const Watch& watch : answered) {
        watch.done(result);
    }
}

FleetSnapshot FleetState::Snapshot(SteadyClock::time_point now) const
{
    const std::lock_guard<std::mutex> hold(guard);
    FleetSnapshot snapshot{printers, figures, reload, ready};
    // Worked out afresh for the given time, as a poll becomes due without anything being written
    // to the state.
    snapshot.polls.inFlight = static_cast<std::size_t>(
        std::count_if(printers.begin(), printers.end(), [now](const PrinterRecord& printer) {
            return !printer.last || now >= printer.nextDue;
        }));
    return snapshot;
}

std::uint64_t FleetState::Version() const
{
    const std::lock_guard<std::mutex> hold(guard);
    return version;
}

bool FleetState::Ready() const
{
    const std::lock_guard<std::mutex> hold(guard);
    return ready;
}

// Needs the lock held. Takes the answered watches out of the table, so each is handed out once,
// and keeps the rest in order. A printer with 5 ended polls answers a watch with pollsBefore 4 but
// not one with 5; a null printer answers them all.
std::vector<FleetState::Watch> FleetState::Answered(PrinterId id,
                                                    const PrinterRecord* printer) const
{
    std::vector<Watch> answered;
    const auto found = watches.find(id);
    if (found == watches.end()) {
        return answered;
    }
    std::vector<Watch>& waiting = found->second;
    const auto unanswered =
        std::stable_partition(waiting.begin(), waiting.end(), [printer](const Watch& watch) {
            return printer != nullptr && !(printer->polls > watch.pollsBefore && printer->last);
        });
    std::move(unanswered, waiting.end(), std::back_inserter(answered));
    waiting.erase(unanswered, waiting.end());
    if (waiting.empty()) {
        watches.erase(found);
    }
    return answered;
}

// The count is checked and the watch stored under one lock, so no result can slip in between. With
// pollsBefore 3 and 4 polls ended, the latest result is passed on at once; for an unknown printer,
// none is.
std::uint64_t FleetState::WatchPoll(PrinterId id, std::uint64_t pollsBefore, PollWatch done) const
{
    std::optional<PollOutcome> now;
    {
        const std::lock_guard<std::mutex> hold(guard);
        const PrinterRecord* printer = Printer(id);
        if (printer != nullptr && !(printer->polls > pollsBefore && printer->last)) {
            const std::uint64_t number = nextWatch++;
            watches[id].push_back({number, pollsBefore, std::move(done)});
            return number;
        }
        if (printer != nullptr) {
            now = printer->last;
        }
    }
    done(now);
    // Watch numbers start at 1, so 0 cannot be mistaken for a waiting watch.
    return 0;
}

// The table is keyed by printer, so the number is searched for through all of them. Answered
// removes a watch before it is called, which is why a watch not found may be running at this
// moment.
bool FleetState::CancelWatch(std::uint64_t watch) const
{
    const std::lock_guard<std::mutex> hold(guard);
    for (auto entry = watches.begin(); entry != watches.end(); ++entry) {
        std::vector<Watch>& waiting = entry->second;
        const auto found = std::find_if(waiting.begin(), waiting.end(),
                                        [watch](const Watch& w) { return w.number == watch; });
        if (found != waiting.end()) {
            waiting.erase(found);
            if (waiting.empty()) {
                watches.erase(entry);
            }
            return true;
        }
    }
    return false;
}

} // namespace tp7xx::exporter
