/*
 * Leaves the raising to the common call and turns its outcome into one line of text, chosen by
 * comparing the limit before and after.
 */
#include "tools/cli/descriptor_limit.h"

#include "common/descriptor_limit.h"

namespace tp7xx::cli {

void RaiseDescriptorLimit(std::ostream* verbose)
{
    quor::common::DescriptorUse after;
    const std::uint64_t before = quor::common::RaiseDescriptorLimit(after);
    if (verbose == nullptr) {
        return;
    }
    // Zero has to be tested first: with before also 0, the next branch would match and report a
    // limit of 0 open files.
    if (after.softLimit == 0) {
        *verbose << "[info] descriptor limit: the system sets none a program could raise ("
                 << after.open << " handles open)\n";
    } else if (after.softLimit == before) {
        *verbose << "[info] descriptor limit: " << after.softLimit
                 << (after.softLimit == after.hardLimit ? " open files, the hard limit already"
                                                        : " open files; raising it was refused")
                 << " (" << after.open << " in use)\n";
    } else {
        *verbose << "[info] descriptor limit raised from " << before << " to " << after.softLimit
                 << " open files, the hard limit (" << after.open << " in use)\n";
    }
    *verbose << std::flush;
}

} // namespace tp7xx::cli
