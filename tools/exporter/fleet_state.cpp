/*
 * Keeps a record per printer and the round counters behind one mutex. PollStarted counts a poll as
 * in flight; Record takes it off again and files its outcome under the printer's index. Target and
 * Find take no lock, as they read only what the constructor set.
 */
#include "tools/exporter/fleet_state.h"

#include "common/unicode.h"
#include "lcl/status_info.h"

namespace tp7xx::exporter {

std::string StateKey(const PollOutcome& outcome)
{
    if (!outcome.Up()) {
        return std::string("down: ") + ReasonLabel(outcome.reason);
    }
    return "up: " + quor::common::WideToUtf8(quor::lcl::StatusInfo(outcome.record).printStateText);
}

FleetState::FleetState(std::vector<cli::FleetTarget> targets) : size(targets.size())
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
    // With duplicate texts the lowest index wins.
    for (std::size_t i = 0; i < printers.size(); ++i) {
        if (printers[i].target.text == text) {
            return i;
        }
    }
    return std::nullopt;
}

void FleetState::PollStarted()
{
    const std::lock_guard<std::mutex> hold(guard);
    ++rounds.inFlight;
}

void FleetState::PollSkipped()
{
    const std::lock_guard<std::mutex> hold(guard);
    ++rounds.skipped;
}

void FleetState::Record(std::size_t index, PollOutcome outcome)
{
    const std::string key = StateKey(outcome);
    const std::lock_guard<std::mutex> hold(guard);
    // Without a matching PollStarted the count stays at zero; being unsigned, it would otherwise
    // wrap.
    if (rounds.inFlight > 0) {
        --rounds.inFlight;
    }
    PrinterRecord& printer = printers.at(index);
    // Two polls down for the same reason keep `since`; going from up to down moves it to this
    // poll's end.
    if (!printer.last || StateKey(*printer.last) != key) {
        printer.since = outcome.finished;
    }
    ++printer.polls;
    if (!outcome.Up()) {
        ++printer.failures.at(ReasonIndex(outcome.reason));
    }
    // Moved last, because the lines above still read the outcome.
    printer.last = std::move(outcome);
}

void FleetState::RoundEnded(std::chrono::nanoseconds duration)
{
    const std::lock_guard<std::mutex> hold(guard);
    ++rounds.rounds;
    rounds.last = duration;
}

FleetSnapshot FleetState::Snapshot() const
{
    const std::lock_guard<std::mutex> hold(guard);
    // Copied under the lock, so records and counters match.
    return FleetSnapshot{printers, rounds};
}

} // namespace tp7xx::exporter
