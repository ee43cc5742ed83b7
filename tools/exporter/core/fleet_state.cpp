#include "tools/exporter/core/fleet_state.h"

#include "common/unicode.h"
#include "lcl/status_info.h"

#include <algorithm>

namespace tp7xx::exporter {

std::string StateKey(const PollOutcome& outcome)
{
    if (!outcome.Up()) {
        return std::string("down: ") + ReasonLabel(outcome.reason);
    }
    return "up: " +
           quor::common::WideToUtf8(quor::lcl::StatusInfo(outcome.Record()).printStateText);
}

FleetState::FleetState(std::vector<cli::FleetTarget> targets, std::chrono::milliseconds interval)
    : interval(std::max(interval, std::chrono::milliseconds(1)))
{
    Configure(std::move(targets));
    for (const auto& printer : printers) {
        awaited.insert(printer.id);
    }
    ready = awaited.empty();
    reload.lastSuccess = std::chrono::system_clock::now();
}

ConfigurationChange FleetState::Configure(std::vector<cli::FleetTarget> targets)
{
    const std::lock_guard<std::mutex> hold(guard);
    ConfigurationChange change;
    std::vector<PrinterRecord> next;
    next.reserve(targets.size());
    for (auto& target : targets) {
        const auto kept = byText.find(target.text);
        if (kept != byText.end()) {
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
    for (const auto& [id, index] : indexOf) {
        if (staying.count(id) == 0) {
            change.removed.push_back(id);
            awaited.erase(id);
        }
    }
    std::sort(change.removed.begin(), change.removed.end());
    printers = std::move(next);
    Index();
    ready = ready || awaited.empty();
    ++version;
    resultCame.notify_all();
    return change;
}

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
    const auto named = byName.find(text);
    return named == byName.end() ? std::nullopt : named->second;
}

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

std::optional<bool> FleetState::PollOverdue(PrinterId id, SteadyClock::time_point now) const
{
    const std::lock_guard<std::mutex> hold(guard);
    const PrinterRecord* printer = Printer(id);
    if (printer == nullptr) {
        return std::nullopt;
    }
    return printer->last && now >= printer->nextDue;
}

void FleetState::Record(PrinterId id, PollOutcome outcome)
{
    const std::string key = StateKey(outcome);
    const std::chrono::nanoseconds took = std::max(outcome.Duration(), std::chrono::nanoseconds(0));
    // The regular times this poll overlapped; the next poll is at the first one after its end.
    const std::uint64_t passed = static_cast<std::uint64_t>(took / interval);
    const double seconds = std::chrono::duration<double>(took).count();
    const auto bucket = static_cast<std::size_t>(
        std::lower_bound(PollDurationBounds.begin(), PollDurationBounds.end(), seconds) -
        PollDurationBounds.begin());

    const std::lock_guard<std::mutex> hold(guard);
    PrinterRecord* printer = Printer(id);
    if (printer == nullptr) {
        return;
    }
    if (!printer->last || StateKey(*printer->last) != key) {
        printer->since = outcome.finished;
    }
    ++printer->polls;
    if (!outcome.Up()) {
        ++printer->failures.at(ReasonIndex(outcome.reason));
    }
    printer->nextDue = outcome.result.due + interval * (passed + 1);
    printer->last = std::move(outcome);
    ++figures.byDuration[bucket];
    ++figures.ended;
    figures.durationSum += took;
    figures.skipped += passed;
    if (!ready && awaited.erase(id) != 0 && awaited.empty()) {
        ready = true;
    }
    ++version;
    resultCame.notify_all();
}

FleetSnapshot FleetState::Snapshot(SteadyClock::time_point now) const
{
    const std::lock_guard<std::mutex> hold(guard);
    FleetSnapshot snapshot{printers, figures, reload, ready};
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

std::optional<PollOutcome> FleetState::WaitForPoll(PrinterId id, std::uint64_t pollsBefore,
                                                   SteadyClock::time_point deadline,
                                                   const std::function<bool()>& stopped) const
{
    std::unique_lock<std::mutex> hold(guard);
    for (;;) {
        const PrinterRecord* printer = Printer(id);
        if (printer == nullptr || stopped()) {
            return std::nullopt;
        }
        if (printer->polls > pollsBefore && printer->last) {
            return printer->last;
        }
        if (resultCame.wait_until(hold, deadline) == std::cv_status::timeout) {
            printer = Printer(id);
            if (printer != nullptr && printer->polls > pollsBefore && printer->last) {
                return printer->last;
            }
            return std::nullopt;
        }
    }
}

void FleetState::Wake() const
{
    {
        const std::lock_guard<std::mutex> hold(guard);
    }
    resultCame.notify_all();
}

} // namespace tp7xx::exporter
