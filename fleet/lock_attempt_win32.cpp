#include "fleet/lock_attempt.h"

namespace quor::fleet {

// Each lock opens the printer's named event and closes it when it is given back; its two mutex
// handles are kept between calls in the lock's own bounded cache (1024 printers), whichever
// caller opened them. Windows sets a process no limit on handles, so the loop's budget counts
// none there (it bounds only the exchanges in flight), and nothing is opened ahead: a first poll
// opens the mutexes as any first lock does, and opening them ahead for a fleet of more printers
// than the cache keeps would only push out the handles of the printers polled next.
const unsigned LockAttempt::PreparedDescriptors = 0;

void LockAttempt::Prepare(const lcl::DeviceInfo&) noexcept {}

} // namespace quor::fleet
