#pragma once
// The loop's timers, one queue for every printer's. A printer counts only its latest timer: each
// is set with the serial the printer holds then, and a printer that moves on takes a new serial,
// so its older timers are dropped when they come due instead of being searched for and removed.
//
// Most timers are set in the order they come due: every exchange's bound is the same time from
// now, and a run's next due times follow one another. Such a timer goes to the end of a lane,
// a queue that stays in order, at no cost but the append; only one that fits behind no lane goes
// to a heap. So thousands of polls a second cost no reordering of tens of thousands of timers.
#include "fleet/poll_result.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <queue>
#include <vector>

namespace quor::fleet {

class TimerQueue {
public:
    void Set(std::size_t index, std::uint64_t serial, Clock::time_point at)
    {
        const Timer timer{at, index, serial};
        for (auto& lane : lanes) {
            if (lane.empty() || lane.back().at <= at) {
                lane.push_back(timer);
                return;
            }
        }
        heap.push(timer);
    }

    // The earliest time set; none when no timer is.
    std::optional<Clock::time_point> Next() const
    {
        std::optional<Clock::time_point> next;
        const auto consider = [&](Clock::time_point at) {
            if (!next || at < *next) {
                next = at;
            }
        };
        for (const auto& lane : lanes) {
            if (!lane.empty()) {
                consider(lane.front().at);
            }
        }
        if (!heap.empty()) {
            consider(heap.top().at);
        }
        return next;
    }

    // Hands every timer due by `now` to due(index, serial), earliest first.
    template <class Due>
    void RunDue(Clock::time_point now, Due&& due)
    {
        for (;;) {
            std::deque<Timer>* earliest = nullptr;
            for (auto& lane : lanes) {
                if (!lane.empty() &&
                    (earliest == nullptr || lane.front().at < earliest->front().at)) {
                    earliest = &lane;
                }
            }
            const bool fromHeap =
                !heap.empty() && (earliest == nullptr || heap.top().at < earliest->front().at);
            Timer timer{};
            if (fromHeap) {
                if (heap.top().at > now) {
                    return;
                }
                timer = heap.top();
                heap.pop();
            } else {
                if (earliest == nullptr || earliest->front().at > now) {
                    return;
                }
                timer = earliest->front();
                earliest->pop_front();
            }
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

    // The bounds, the due times, the pauses of busy printers: a lane for each pattern.
    static constexpr std::size_t Lanes = 4;

    std::array<std::deque<Timer>, Lanes> lanes;
    std::priority_queue<Timer, std::vector<Timer>, std::greater<>> heap;
};

} // namespace quor::fleet
