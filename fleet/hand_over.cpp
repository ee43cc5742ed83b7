#include "fleet/hand_over.h"

#include <algorithm>

namespace quor::fleet {

TargetId HandOver::Add(std::unique_ptr<FleetTarget> target)
{
    TargetId id = 0;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        id = nextId++;
        target->id = id;
        added.push_back(std::move(target));
    }
    size.fetch_add(1);
    Wake();
    return id;
}

bool HandOver::Remove(TargetId id)
{
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (id == 0 || id >= nextId) {
            return false;
        }
        const auto pending = std::find_if(added.begin(), added.end(),
                                          [id](const auto& target) { return target->id == id; });
        if (pending != added.end()) {
            // Kept, so that the loop's places follow the ids; the loop never polls it.
            (*pending)->removed = true;
            removedIds.insert(id);
            size.fetch_sub(1);
            return true;
        }
        if (!removedIds.insert(id).second) {
            return false;
        }
        removals.push_back(id);
    }
    Wake();
    return true;
}

void HandOver::Post(PoolResult result)
{
    {
        const std::lock_guard<std::mutex> lock(mutex);
        poolResults.push_back(std::move(result));
    }
    Wake();
}

bool HandOver::PollNow(TargetId id)
{
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (id == 0 || id >= nextId || removedIds.count(id) != 0) {
            return false;
        }
        // Asked twice before the loop took it: one poll answers both.
        if (std::find(pollNow.begin(), pollNow.end(), id) != pollNow.end()) {
            return true;
        }
        pollNow.push_back(id);
    }
    Wake();
    return true;
}

void HandOver::Stop() noexcept
{
    stopRequested.store(true);
    backend.Wake();
}

bool HandOver::Take(Batch& batch, bool force)
{
    if (!news.exchange(false) && !force) {
        return false;
    }
    const std::lock_guard<std::mutex> lock(mutex);
    batch.added.swap(added);
    batch.removed.swap(removals);
    batch.results.swap(poolResults);
    batch.pollNow.swap(pollNow);
    return true;
}

void HandOver::Wake() noexcept
{
    // One wake for everything handed over before the loop takes it: a thousand printers added at
    // once cost one write to the loop, not a thousand.
    if (!news.exchange(true)) {
        backend.Wake();
    }
}

} // namespace quor::fleet
