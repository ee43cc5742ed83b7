/*
 * Turns the library's before-and-after figures for the descriptor limit into one sentence for the
 * caller, or an empty string when there is nothing to tell.
 */
#include "tools/exporter/descriptor_limit.h"

#include "common/descriptor_limit.h"

namespace tp7xx::exporter {

// The library's one raise (common/descriptor_limit.h), which the tool makes at start too.
std::string RaiseDescriptorLimit()
{
    quor::common::DescriptorUse after;
    const std::uint64_t before = quor::common::RaiseDescriptorLimit(after);
    // A soft limit of 0 gives no text; an unchanged one gives text only while it differs from the
    // hard limit, such as 1024 of 4096.
    if (after.softLimit == 0 || after.softLimit == before) {
        return after.softLimit != 0 && after.softLimit != after.hardLimit
                   ? "the soft descriptor limit stays at " + std::to_string(before) +
                         " (raising it to the hard limit was refused)"
                   : std::string();
    }
    return "raised the soft descriptor limit from " + std::to_string(before) + " to " +
           std::to_string(after.softLimit);
}

} // namespace tp7xx::exporter
