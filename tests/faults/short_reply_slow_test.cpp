// The fault matrix's "short reply" cells that wait for the reply's bound.
#include "tests/faults/fault_matrix.h"

#include <gtest/gtest.h>

namespace tp7xx::test {
namespace {

TEST(FaultMatrix, ShortReply) { RunFaultCells(Ending::AtTheReplyBound, "short reply"); }

} // namespace
} // namespace tp7xx::test
