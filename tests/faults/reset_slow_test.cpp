// The fault matrix's "reset" cells that wait for the reply's bound.
#include "tests/faults/fault_matrix.h"

#include <gtest/gtest.h>

namespace tp7xx::test {
namespace {

TEST(FaultMatrix, Reset) { RunFaultCells(Ending::AtTheReplyBound, "reset"); }

} // namespace
} // namespace tp7xx::test
