/*
 * Counts pairs of exchanges whose intervals meet, by comparing each newly ended one with the
 * latest 256 before it.
 */
#include "sim/overlap_history.h"

#include <algorithm>

namespace tp7xx::sim {

void OverlapHistory::Touch(std::optional<Interval>& activity, TimePoint time)
{
    if (!activity)
        activity = Interval{time, time};
    activity->last = time;
}

void OverlapHistory::Add(const Interval& interval)
{
    for (const Interval& other : history) {
        // Both ends belong to the interval: 1 to 5 and 5 to 9 overlap.
        if (std::max(other.first, interval.first) <= std::min(other.last, interval.last))
            ++overlaps;
    }
    history.push_back(interval);
    if (history.size() > Kept)
        history.pop_front();
}

void OverlapHistory::Clear()
{
    history.clear();
    overlaps = 0;
}

} // namespace tp7xx::sim
