// The cells of the fault matrix that end at once; those that wait for the reply's bound run in
// the slow binaries beside this one, one per fault.
#include "tests/faults/fault_matrix.h"

#include <gtest/gtest.h>

namespace tp7xx::test {
namespace {

TEST(FaultMatrix, CellsThatEndAtOnce) { RunFaultCells(Ending::AtOnce); }

} // namespace
} // namespace tp7xx::test
