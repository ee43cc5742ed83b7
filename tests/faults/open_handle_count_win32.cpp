#include "tests/faults/open_handle_count.h"

#include "fakes/open_handles.h"

namespace tp7xx::test {

// The snapshot holds the lowest free handle values in rising order, each a multiple of 4 from
// 4 on. Every value up to the highest of them that is not among them is a handle in use.
std::size_t OpenHandleCount()
{
    const OpenHandles free = SnapshotOpenHandles();
    return static_cast<std::size_t>(free.back() / 4) - free.size();
}

} // namespace tp7xx::test
