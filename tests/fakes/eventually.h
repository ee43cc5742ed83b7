#pragma once
// A program under test may return before the simulator, on threads of its own, has taken in its
// last bytes; what the printer saw is checked once it has, or after a generous bound.
#include <chrono>
#include <thread>

namespace tp7xx::test {

template <class Predicate>
bool Eventually(Predicate predicate,
                std::chrono::steady_clock::duration bound = std::chrono::seconds(10))
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace tp7xx::test
