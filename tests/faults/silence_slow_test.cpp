// The fault matrix's "silence" cells that wait for the reply's bound.
#include "tests/faults/fault_matrix.h"

#include <gtest/gtest.h>

namespace tp7xx::test {
namespace {

TEST(FaultMatrix, Silence) { RunFaultCells(Ending::AtTheReplyBound, "silence"); }

} // namespace
} // namespace tp7xx::test
