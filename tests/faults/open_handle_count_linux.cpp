#include "tests/faults/open_handle_count.h"

#include "fakes/open_handles.h"

namespace tp7xx::test {

// The snapshot lists the open descriptors.
std::size_t OpenHandleCount() { return SnapshotOpenHandles().size(); }

} // namespace tp7xx::test
