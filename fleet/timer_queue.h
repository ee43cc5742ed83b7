#pragma once
// The loop's timers, one queue for every printer's. A printer counts only its latest timer: each
// is set with the serial the printer holds then, and a printer that moves on takes a new serial,
// so its older timers are dropped when they come due instead of being searched for and removed.
#include "fleet/poll_result.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <queue>
#include <vector>

namespace quor::fleet {

class TimerQueue {
public:
    void Set(std::size_t index, std::uint64_t serial, Clock::time_point at)
    {
        timers.push({at, index, serial});
    }

    // The earliest time set; none when no timer is.
    std::optional<Clock::time_point> Next() const
    {
        return timers.empty() ? std::nullopt : std::optional<Clock::time_point>(timers.top().at);
    }

    // Hands every timer due by `now` to due(index, serial), earliest first.
    template <class Due>
    void RunDue(Clock::time_point now, Due&& due)
    {
        while (!timers.empty() && timers.top().at <= now) {
            const Timer timer = timers.top();
            timers.pop();
            due(timer.index, timer.serial);
        }
    }

private:
    struct Timer {
        Clock::time_point at;
        std::size_t index;
        std::uint64_t serial;
        bool operator>(const Timer& other) const { return at > other.at; }
    };

    std::priority_queue<Timer, std::vector<Timer>, std::greater<>> timers;
};

} // namespace quor::fleet
