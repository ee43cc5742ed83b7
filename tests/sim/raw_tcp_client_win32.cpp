#include "tests/sim/raw_tcp_client.h"

namespace tp7xx::sim::test {

// Wine 8 closes a socket in order even when its linger time is zero.
const bool AbortiveCloseResets = false;

} // namespace tp7xx::sim::test
