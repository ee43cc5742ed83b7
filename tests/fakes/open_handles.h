#pragma once
// What the process holds open, to show that a call gives back every descriptor or handle it took.
// On Linux the snapshot is the numbers of the open descriptors. Wine reports no handle count, but
// it hands out the lowest free handle values first, so a handle left open takes one of them
// away: there the snapshot is the lowest free values, probed with events. Many are probed,
// because handles the test itself freed lie around a leaked one.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace tp7xx::test {

using OpenHandles = std::vector<std::intptr_t>;

OpenHandles SnapshotOpenHandles();

// Runs the action twice, the first time to load what a first call may keep for the process (the
// system's message texts, a socket library), and fails the test when the second run leaves the
// snapshot changed.
template <class Action>
void ExpectNoHandleLeft(Action action)
{
    action();
    const OpenHandles before = SnapshotOpenHandles();
    action();
    EXPECT_EQ(SnapshotOpenHandles(), before) << "the action left a handle open";
}

} // namespace tp7xx::test
