/*
 * Samples the count 25 times, at least 4 ms apart, and returns the commonest value.
 */
#include "tests/faults/open_handle_count.h"

#include <chrono>
#include <map>
#include <thread>

namespace tp7xx::test {

std::size_t SettledOpenHandleCount()
{
    std::map<std::size_t, int> seen;
    for (int i = 0; i < 25; ++i) {
        ++seen[OpenHandleCount()];
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    auto most = seen.begin();
    for (auto it = seen.begin(); it != seen.end(); ++it) {
        // On a tie the smaller count stays, as the map runs in rising order.
        if (it->second > most->second) {
            most = it;
        }
    }
    return most->first;
}

} // namespace tp7xx::test
