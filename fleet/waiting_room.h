#pragma once
// The printers whose polls wait for room among the exchanges in flight, in the order they came:
// those that answered their last poll go before every suspect (a printer whose last poll failed:
// a silent one holds its descriptor for its whole reply bound), and suspects start only within
// their share of the bound (InFlightBudget), so that silent printers never take the room of live
// ones, however few descriptors there are.
#include "fleet/in_flight_budget.h"

#include <cstddef>
#include <deque>

namespace quor::fleet {

class WaitingRoom {
public:
    // `again`: it waited before and found no descriptor; it goes first of its kind.
    void Push(std::size_t index, bool suspect, bool again = false)
    {
        std::deque<std::size_t>& queue = suspect ? suspects : live;
        again ? queue.push_front(index) : queue.push_back(index);
    }

    // Whether a printer may start now.
    bool Ready(const InFlightBudget& budget) const
    {
        return (!live.empty() && budget.HasRoom(false)) ||
               (!suspects.empty() && budget.HasRoom(true));
    }

    // The next printer that may start now, taken out; false when none may.
    bool Next(const InFlightBudget& budget, std::size_t& index)
    {
        std::deque<std::size_t>* queue = nullptr;
        if (!live.empty() && budget.HasRoom(false)) {
            queue = &live;
        } else if (!suspects.empty() && budget.HasRoom(true)) {
            queue = &suspects;
        } else {
            return false;
        }
        index = queue->front();
        queue->pop_front();
        return true;
    }

    void Clear()
    {
        live.clear();
        suspects.clear();
    }

private:
    std::deque<std::size_t> live;
    std::deque<std::size_t> suspects;
};

} // namespace quor::fleet
