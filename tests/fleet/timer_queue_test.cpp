// The loop's timers come due in time order whatever order they were set in: in order (as the
// bounds are), in a few interleaved orders (bounds, due times, pauses), and at random.
#include "fleet/timer_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

namespace tp7xx::test {
namespace {

using namespace std::chrono_literals;
using quor::fleet::Clock;
using quor::fleet::TimerQueue;

using Times = std::vector<Clock::duration>;

Times Patterned()
{
    Times times;
    for (int i = 0; i < 300; ++i) {
        times.push_back(i * 1ms + 10s); // bounds, set one after the other
        times.push_back(i * 3ms + 1s);  // due times
        times.push_back(i * 1ms + std::chrono::milliseconds(50 << (i % 5))); // pauses, doubling
    }
    return times;
}

Times Shuffled()
{
    Times times;
    std::mt19937 random(7);
    for (int i = 0; i < 2000; ++i) {
        times.push_back(std::chrono::microseconds(random() % 20000000));
    }
    return times;
}

TEST(TimerQueue, TimersComeDueInTimeOrder)
{
    const Clock::time_point start = Clock::now();
    for (const Times& times : {Times{5s, 1s, 3s, 3s, 0s}, Patterned(), Shuffled()}) {
        SCOPED_TRACE(times.size());
        TimerQueue timers;
        EXPECT_FALSE(timers.Next());
        for (std::size_t i = 0; i < times.size(); ++i) {
            timers.Set(i, i * 2, start + times[i]);
        }
        Times sorted = times;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(start + sorted.front(), timers.Next());

        // Up to the middle one, then the rest: each once, earliest first, with its serial.
        const Clock::time_point middle = start + sorted[sorted.size() / 2];
        std::vector<Clock::duration> seen;
        const auto take = [&](std::size_t index, std::uint64_t serial) {
            EXPECT_EQ(index * 2, serial);
            seen.push_back(times[index]);
        };
        timers.RunDue(middle, take);
        EXPECT_TRUE(std::all_of(seen.begin(), seen.end(),
                                [&](Clock::duration at) { return start + at <= middle; }));
        timers.RunDue(start + sorted.back(), take);
        EXPECT_EQ(sorted, seen);
        EXPECT_FALSE(timers.Next());
    }
}

} // namespace
} // namespace tp7xx::test
