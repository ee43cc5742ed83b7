/*
 * Turns an engine result into the exporter's outcome by moving its finish time to the system clock
 * and classifying any failure. A failure made up by the exporter takes the same path.
 */
#include "tools/exporter/core/fleet_outcome.h"

#include "tools/exporter/core/failure_reason.h"
#include "tools/shared/fleet_target.h"

namespace tp7xx::exporter {
namespace {

// The engine's clock is the steady one; people and Prometheus read the system's.
std::chrono::system_clock::time_point SystemTimeOf(quor::fleet::Clock::time_point time)
{
    // The age is measured on the steady clock and subtracted from the system time: a poll finished
    // 3 s ago gets the present time less 3 s.
    const auto ago = quor::fleet::Clock::now() - time;
    return std::chrono::system_clock::now() -
           std::chrono::duration_cast<std::chrono::system_clock::duration>(ago);
}

} // namespace

PollOutcome OutcomeOf(const quor::fleet::PollResult& result)
{
    PollOutcome outcome;
    outcome.result = result;
    outcome.finished = SystemTimeOf(result.finished);
    if (const std::optional<quor::native::Failure> failure = cli::FailureOfPoll(result)) {
        outcome.result.failure = *failure;
        // A refused reply may have left bytes here; clearing them keeps a failure from carrying a
        // record.
        outcome.result.record = {};
        outcome.reason = ReasonOf(*failure);
    }
    return outcome;
}

PollOutcome FailedOutcome(quor::native::ResultCode code, quor::native::Cause cause,
                          const std::string& message, quor::fleet::Clock::time_point due,
                          quor::fleet::Clock::time_point finished)
{
    quor::fleet::PollResult result;
    result.failure = {code, cause, message};
    result.due = due;
    result.finished = finished;
    return OutcomeOf(result);
}

} // namespace tp7xx::exporter
