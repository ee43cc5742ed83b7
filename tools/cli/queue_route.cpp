/*
 * Fetches the spooler's queue names and converts them to UTF-8.
 */
#include "tools/cli/queue_route.h"

#include "common/unicode.h"
#include "lcl/discovery/spooler_info.h"
#include "route/failure.h"

namespace tp7xx::cli {

std::vector<std::string> ListQueueNames()
{
    const quor::native::PrintQueueList list = quor::native::ListSpoolerQueues();
    // A spooler that answers with no queues gives an empty result; only one that did not answer
    // raises, so callers can tell the two apart.
    if (!list.Answered()) {
        throw quor::native::FailureError(quor::native::ResultCode::SpoolerUnavailable,
                                         quor::native::Cause::SpoolerUnavailable, list.failureText);
    }
    std::vector<std::string> names;
    for (const std::wstring& name : list.names) {
        names.push_back(quor::common::WideToUtf8(name));
    }
    return names;
}

} // namespace tp7xx::cli
