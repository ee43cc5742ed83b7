#include "tools/exporter/status_poll.h"

#include "common/exception.h"
#include "tools/cli/cli_errors.h"
#include "tools/cli/queue_route.h"
#include "tools/exporter/failure_reason.h"
#include "tools/exporter/status_fields.h"
#include "tools/exporter/thread_error_log.h"

#include <exception>

namespace tp7xx::exporter {
namespace {

using SteadyClock = std::chrono::steady_clock;

void Fail(PollOutcome& outcome, Reason reason, std::string text)
{
    outcome.reason = reason;
    outcome.reasonText = std::move(text);
    outcome.record.clear();
}

// The library's call for a queue gives an empty record for every failure; the spooler can still
// tell an unknown queue from one whose printer gave nothing.
void FailQueue(PollOutcome& outcome, const std::string& queue)
{
    if (!cli::QueueRouteOf(queue).known) {
        Fail(outcome, Reason::NotFound,
             "no such queue (" + cli::SpoolerName() + " lists none with a driver and a port)");
        return;
    }
    Fail(outcome, Reason::Other,
         "the queue's route gives no record (no printer serves it, or its printer did not "
         "answer)");
}

void Read(const cli::Context& context, const cli::Target& target, bool network,
          PollOutcome& outcome)
{
    cli::Context local = context;
    try {
        outcome.record = cli::ReadStatusRecord(local, target, network);
        if (outcome.record.empty() && !target.IsDirect()) {
            FailQueue(outcome, target.queue);
        } else if (const std::string problem = RecordProblem(outcome.record); !problem.empty()) {
            Fail(outcome, Reason::InvalidRecord, problem);
        }
    } catch (const quor::common::Exception& error) {
        const Failure failure = ClassifyFailure(error, ThreadErrorLog::Lines());
        Fail(outcome, failure.reason, failure.text);
    } catch (const cli::NoResult& error) {
        Fail(outcome, Reason::NotFound, error.what());
    } catch (const std::bad_alloc&) {
        Fail(outcome, Reason::Other, "out of memory");
    } catch (const std::exception& error) {
        Fail(outcome, Reason::Other, std::string("unexpected error: ") + error.what());
    }
}

} // namespace

PollOutcome PollStatus(const cli::Context& context, const cli::Target& target, bool network)
{
    ThreadErrorLog::Clear();
    PollOutcome outcome;
    const auto start = SteadyClock::now();
    Read(context, target, network, outcome);
    outcome.duration = SteadyClock::now() - start;
    outcome.finished = std::chrono::system_clock::now();
    ThreadErrorLog::Clear();
    return outcome;
}

} // namespace tp7xx::exporter
