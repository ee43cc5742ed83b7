#pragma once
// Exchanges that were active at the same time, which a printer never serves: the lock's soak
// tests count them. An exchange is active from its first byte in to its last byte out.
#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>

namespace tp7xx::sim {

class OverlapHistory {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    struct Interval {
        TimePoint first;
        TimePoint last;
    };

    // Stretches an exchange's interval to `time`.
    static void Touch(std::optional<Interval>& activity, TimePoint time);

    // An exchange has ended: counts the kept ones it overlapped, then keeps it.
    void Add(const Interval& interval);
    std::size_t Count() const { return overlaps; }
    void Clear();

private:
    // A soak test's overlaps show up between neighbours, so a short history is enough.
    static constexpr std::size_t Kept = 256;

    std::deque<Interval> history;
    std::size_t overlaps = 0;
};

} // namespace tp7xx::sim
