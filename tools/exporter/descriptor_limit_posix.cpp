/*
 * Raises the process's soft limit on open files to its hard limit with getrlimit and setrlimit,
 * and words the result.
 */
#include "tools/exporter/descriptor_limit.h"

#include <sys/resource.h>

namespace tp7xx::exporter {
namespace {

std::string LimitText(rlim_t limit)
{
    return limit == RLIM_INFINITY ? "unlimited" : std::to_string(limit);
}

} // namespace

std::string RaiseDescriptorLimit()
{
    rlimit limit{};
    // A limit that cannot be read and one already at its ceiling both give an empty string.
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) {
        return {};
    }
    const rlim_t before = limit.rlim_cur;
    // Only the soft value changes, which POSIX allows without privileges.
    limit.rlim_cur = limit.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return "the soft descriptor limit stays at " + LimitText(before) +
               " (raising it to the hard limit was refused)";
    }
    return "raised the soft descriptor limit from " + LimitText(before) + " to " +
           LimitText(limit.rlim_max);
}

} // namespace tp7xx::exporter
