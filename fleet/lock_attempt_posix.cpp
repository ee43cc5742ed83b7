#include "fleet/lock_attempt.h"

namespace quor::fleet {

// The lock keeps no descriptor per printer (one table for every printer, opened by the first
// lock), so there is nothing to open ahead of a first poll and nothing to count in the budget.
const unsigned LockAttempt::PreparedDescriptors = 0;

void LockAttempt::Prepare(const lcl::DeviceInfo&) noexcept {}

} // namespace quor::fleet
