// The fault matrix's "close mid-reply" cells that wait for the reply's bound.
#include "tests/faults/fault_matrix.h"

#include <gtest/gtest.h>

namespace tp7xx::test {
namespace {

TEST(FaultMatrix, CloseMidReply) { RunFaultCells(Ending::AtTheReplyBound, "close mid-reply"); }

} // namespace
} // namespace tp7xx::test
