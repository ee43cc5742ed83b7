/*
 * Turns a failure reason into its label and into its position in FailureReasons, the index under
 * which failures are counted.
 */
#include "tools/exporter/core/poll_outcome.h"

#include <algorithm>

namespace tp7xx::exporter {

const char* ReasonLabel(Reason reason)
{
    switch (reason) {
    case Reason::None:
        return "none";
    case Reason::Refused:
        return "refused";
    case Reason::Timeout:
        return "timeout";
    case Reason::Busy:
        return "busy";
    case Reason::NotFound:
        return "not_found";
    case Reason::AccessDenied:
        return "access_denied";
    case Reason::Route:
        return "route";
    case Reason::Spooler:
        return "spooler";
    case Reason::InvalidRecord:
        return "invalid_record";
    case Reason::NotReady:
        return "not_ready";
    case Reason::Io:
        return "io";
    // Leaves the switch for the final return, which also covers a value outside the enum.
    case Reason::Other:
        break;
    }
    return "other";
}

// Reason::None is not in the list and gives its size, 11, one past the last counter;
// FleetState::Record asks only for failed polls.
std::size_t ReasonIndex(Reason reason)
{
    return static_cast<std::size_t>(
        std::find(FailureReasons.begin(), FailureReasons.end(), reason) - FailureReasons.begin());
}

} // namespace tp7xx::exporter
