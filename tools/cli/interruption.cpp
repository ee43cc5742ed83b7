#include "tools/cli/interruption.h"

#include <algorithm>
#include <thread>

namespace tp7xx::cli {

std::chrono::system_clock::time_point SystemClock::Now()
{
    return std::chrono::system_clock::now();
}

bool SystemClock::Wait(std::chrono::milliseconds duration, const Interruption& interruption)
{
    // A signal handler may not wake a condition variable, so the wait looks at the count.
    constexpr std::chrono::milliseconds Step(20);
    const auto deadline = std::chrono::steady_clock::now() + duration;
    while (!interruption.Requested()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return true;
        }
        std::this_thread::sleep_for(std::min(left, Step));
    }
    return false;
}

} // namespace tp7xx::cli
