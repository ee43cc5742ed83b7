/*
 * Turns one poll result of the engine into the outcome the exporter keeps. A successful result
 * must still pass the record check; a failed check and a failed poll both become a Failure, from
 * which the reason, the text and the hint are drawn.
 */
#include "tools/exporter/fleet_outcome.h"

#include "native/device_access.h"
#include "native/failure.h"
#include "tools/cli/error_text.h"
#include "tools/cli/wide_text.h"
#include "tools/exporter/failure_reason.h"

namespace tp7xx::exporter {
namespace {

using quor::fleet::ResultCode;
using quor::native::Cause;
using quor::native::Failure;

// The engine's clock is the steady one; people and Prometheus read the system's.
std::chrono::system_clock::time_point SystemTimeOf(quor::fleet::Clock::time_point time)
{
    // The two clocks share no starting point, so the age is carried over: a poll that finished 2 s
    // ago gets the system time less 2 s.
    const auto ago = quor::fleet::Clock::now() - time;
    return std::chrono::system_clock::now() -
           std::chrono::duration_cast<std::chrono::system_clock::duration>(ago);
}

Failure FailureOf(const quor::fleet::PollResult& result, const cli::Target& target)
{
    // The engine's code is used directly as the library's error number, and without a cause
    // ReasonOf decides by it.
    Failure failure{static_cast<int>(result.code), Cause::None, result.message};
    if (result.code == ResultCode::Connection && !target.device.empty()) {
        // When the second look finds no explanation, the engine's own code and message stand.
        if (const auto why = quor::native::ExplainUnopenedDevice(cli::Wide(target.device))) {
            failure = quor::native::MakeFailure(why->cause == Cause::AccessDenied
                                                    ? TP7XX_ERROR_ACCESS_DENIED
                                                    : TP7XX_ERROR_CONNECTION,
                                                why->cause, why->text);
        }
    }
    return failure;
}

} // namespace

PollOutcome OutcomeOf(const quor::fleet::PollResult& result, const cli::Target& target)
{
    PollOutcome outcome;
    outcome.due = result.due;
    // Counted from when the poll was due, so any delay before it began is included.
    outcome.duration = result.finished - result.due;
    outcome.finished = SystemTimeOf(result.finished);
    Failure failure;
    if (result.Ok()) {
        std::vector<std::uint8_t> record(result.record.begin(), result.record.end());
        const std::wstring problem = quor::native::StatusRecordProblem(record);
        // An empty problem text means the record is accepted; the reason, its text and the hint
        // then keep their defaults.
        if (problem.empty()) {
            outcome.record = std::move(record);
            return outcome;
        }
        failure = quor::native::MakeFailure(TP7XX_ERROR_NOT_A_STATUS_RECORD,
                                            Cause::NotAStatusRecord, problem);
    } else {
        failure = FailureOf(result, target);
    }
    const cli::ErrorText text = cli::DescribeFailure(failure);
    outcome.reason = ReasonOf(failure);
    outcome.reasonText = text.reason;
    outcome.hint = text.hint;
    return outcome;
}

} // namespace tp7xx::exporter
