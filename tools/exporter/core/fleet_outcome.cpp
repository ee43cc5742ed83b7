#include "tools/exporter/core/fleet_outcome.h"

#include "tools/shared/error_text.h"
#include "tools/shared/fleet_target.h"
#include "tools/exporter/core/failure_reason.h"

namespace tp7xx::exporter {
namespace {

// The engine's clock is the steady one; people and Prometheus read the system's.
std::chrono::system_clock::time_point SystemTimeOf(quor::fleet::Clock::time_point time)
{
    const auto ago = quor::fleet::Clock::now() - time;
    return std::chrono::system_clock::now() -
           std::chrono::duration_cast<std::chrono::system_clock::duration>(ago);
}

} // namespace

PollOutcome OutcomeOf(const quor::fleet::PollResult& result)
{
    PollOutcome outcome;
    outcome.due = result.due;
    outcome.duration = result.finished - result.due;
    outcome.finished = SystemTimeOf(result.finished);
    const std::optional<quor::native::Failure> failure = cli::FailureOfPoll(result);
    if (!failure) {
        outcome.record.assign(result.record.begin(), result.record.end());
        return outcome;
    }
    const cli::ErrorText text = cli::DescribeFailure(*failure);
    outcome.reason = ReasonOf(*failure);
    outcome.reasonText = text.reason;
    outcome.hint = text.hint;
    return outcome;
}

} // namespace tp7xx::exporter
