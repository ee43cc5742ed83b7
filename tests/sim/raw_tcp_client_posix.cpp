/*
 * Tells the tests that an abortive close arrives as a reset.
 */
#include "tests/sim/raw_tcp_client.h"

namespace tp7xx::sim::test {

const bool AbortiveCloseResets = true;

} // namespace tp7xx::sim::test
