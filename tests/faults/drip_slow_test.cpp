// The fault matrix's "slow drip" cells that wait for the reply's bound.
#include "tests/faults/fault_matrix.h"

#include <gtest/gtest.h>

namespace tp7xx::test {
namespace {

TEST(FaultMatrix, SlowDrip) { RunFaultCells(Ending::AtTheReplyBound, "slow drip"); }

} // namespace
} // namespace tp7xx::test
