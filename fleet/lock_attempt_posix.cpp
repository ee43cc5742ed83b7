#include "fleet/lock_attempt.h"

namespace quor::fleet {

// The lock keeps no descriptor per printer (its tables serve every printer, each opened by the
// first lock of one of its printers, at most 33 descriptors in all, which the loop's reserve
// covers), so there is nothing to open ahead of a first poll and nothing to count per printer.
const unsigned LockAttempt::PreparedDescriptors = 0;

void LockAttempt::Prepare(const lcl::DeviceInfo&) noexcept {}

} // namespace quor::fleet
