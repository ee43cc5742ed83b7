/*
 * Makes one blocking status exchange and turns whatever comes of it into a PollOutcome. Read
 * fetches and checks the record; each kind of exception is mapped to a Failure, from which Fail
 * fills in the reason and texts. The thread's error log is cleared before and after, as its lines
 * help to explain a failure.
 */
#include "tools/exporter/status_poll.h"

#include "common/exception.h"
#include "native/failure.h"
#include "tools/cli/cli_errors.h"
#include "tools/cli/error_text.h"
#include "tools/exporter/failure_reason.h"
#include "tools/exporter/thread_error_log.h"

#include <exception>

namespace tp7xx::exporter {
namespace {

using SteadyClock = std::chrono::steady_clock;
using quor::native::Cause;
using quor::native::Failure;

void Fail(PollOutcome& outcome, const Failure& failure)
{
    const cli::ErrorText text = cli::DescribeFailure(failure);
    outcome.reason = ReasonOf(failure);
    outcome.reasonText = text.reason;
    outcome.hint = text.hint;
    // A record that was read but then failed its check is still in the outcome, so it is dropped
    // here.
    outcome.record.clear();
}

void Fail(PollOutcome& outcome, int code, Cause cause, const std::string& message)
{
    Fail(outcome, Failure{code, cause, message});
}

void Read(const cli::Context& context, const cli::Target& target, bool network,
          PollOutcome& outcome)
{
    // A copy, because threads may share the caller's context. It stands outside the try so that a
    // handler can read its devicePath.
    cli::Context local = context;
    try {
        outcome.record = cli::ReadStatus(local, target, network);
        cli::CheckStatusRecord(outcome.record);
    } catch (const quor::native::FailureError& error) {
        Fail(outcome, error.Get());
    } catch (const quor::common::Exception& error) {
        Fail(outcome, cli::FailureOfError(error, ThreadErrorLog::Lines(), local.devicePath));
    } catch (const cli::NoResult& error) {
        Fail(outcome, TP7XX_ERROR_NOT_FOUND, Cause::None, error.what());
    } catch (const cli::UsageError& error) {
        Fail(outcome, TP7XX_ERROR_INVALID_ARGUMENT, Cause::InvalidAddress, error.what());
    } catch (const std::bad_alloc&) {
        Fail(outcome, TP7XX_ERROR_OUT_OF_MEMORY, Cause::Internal, "out of memory");
    } catch (const std::exception& error) {
        // The std::exception handler comes last, since it would also catch the derived types, such
        // as bad_alloc.
        Fail(outcome, TP7XX_ERROR_INTERNAL, Cause::Internal,
             std::string("unexpected error: ") + error.what());
    }
}

} // namespace

PollOutcome PollStatus(const cli::Context& context, const cli::Target& target, bool network)
{
    // Pool threads are reused, so lines left from earlier work could otherwise be taken for this
    // poll's.
    ThreadErrorLog::Clear();
    PollOutcome outcome;
    // The steady clock measures the duration, so a change of the system time cannot distort it;
    // `finished` needs the calendar time.
    const auto start = SteadyClock::now();
    Read(context, target, network, outcome);
    outcome.duration = SteadyClock::now() - start;
    outcome.finished = std::chrono::system_clock::now();
    ThreadErrorLog::Clear();
    return outcome;
}

} // namespace tp7xx::exporter
