#pragma once
// How many descriptors or handles the process holds. A count, not a set of values: the
// simulator runs in the test's process and replaces its listening pipe instances as clients
// take them, so its handles change values while their number stays.
#include <cstddef>

namespace tp7xx::test {

std::size_t OpenHandleCount();

// The count most often seen in a short series. The simulator's idle threads share the process
// and, under Wine, now and then hold a handle fewer or more while they wait; a handle left open
// shows in every count.
std::size_t SettledOpenHandleCount();

} // namespace tp7xx::test
