// The cells of the fault matrix that end at once; those that wait for the reply's bound run in
// the slow binaries beside this one, one per fault.
#include "tests/faults/fault_matrix.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace tp7xx::test {
namespace {

TEST(FaultMatrix, CellsThatEndAtOnce) { RunFaultCells(Ending::AtOnce); }

// A slow binary whose row was renamed must fail, not pass having run nothing.
TEST(FaultMatrix, ARowNameThatMatchesNoRowFails)
{
    EXPECT_FATAL_FAILURE(RunFaultCells(Ending::AtTheReplyBound, "sileNce"),
                         "no row named 'sileNce'");
}

} // namespace
} // namespace tp7xx::test
