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
    return "up: " + quor::common::WideToUtf8(quor::lcl::StatusInfo(outcome.record).printStateText);
}

FleetState::FleetState(std::vector<cli::FleetTarget> targets, std::chrono::milliseconds interval)
    : size(targets.size()), interval(std::max(interval, std::chrono::milliseconds(1)))
{
    printers.reserve(targets.size());
    for (auto& target : targets) {
        PrinterRecord printer;
        printer.target = std::move(target);
        printers.push_back(std::move(printer));
    }
}

const cli::FleetTarget& FleetState::Target(std::size_t index) const
{
    // Targets never change after construction; only the results do.
    return printers.at(index).target;
}

std::optional<std::size_t> FleetState::Find(const std::string& text) const
{
    for (std::size_t i = 0; i < printers.size(); ++i) {
        if (printers[i].target.text == text) {
            return i;
        }
    }
    return std::nullopt;
}

void FleetState::Record(std::size_t index, PollOutcome outcome)
{
    const std::string key = StateKey(outcome);
    const std::chrono::nanoseconds took = std::max(outcome.duration, std::chrono::nanoseconds(0));
    // The regular times this poll overlapped; the next poll is at the first one after its end.
    const std::uint64_t passed = static_cast<std::uint64_t>(took / interval);
    const double seconds = std::chrono::duration<double>(took).count();
    const auto bucket = static_cast<std::size_t>(
        std::lower_bound(PollDurationBounds.begin(), PollDurationBounds.end(), seconds) -
        PollDurationBounds.begin());

    const std::lock_guard<std::mutex> hold(guard);
    PrinterRecord& printer = printers.at(index);
    if (!printer.last || StateKey(*printer.last) != key) {
        printer.since = outcome.finished;
    }
    ++printer.polls;
    if (!outcome.Up()) {
        ++printer.failures.at(ReasonIndex(outcome.reason));
    }
    printer.nextDue = outcome.due + interval * (passed + 1);
    printer.last = std::move(outcome);
    ++figures.byDuration[bucket];
    ++figures.ended;
    figures.durationSum += took;
    figures.skipped += passed;
}

FleetSnapshot FleetState::Snapshot(SteadyClock::time_point now) const
{
    const std::lock_guard<std::mutex> hold(guard);
    FleetSnapshot snapshot{printers, figures};
    snapshot.polls.inFlight = static_cast<std::size_t>(
        std::count_if(printers.begin(), printers.end(), [now](const PrinterRecord& printer) {
            return !printer.last || now >= printer.nextDue;
        }));
    return snapshot;
}

} // namespace tp7xx::exporter
