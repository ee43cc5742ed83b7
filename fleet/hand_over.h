#pragma once
// What other threads hand the loop: printers added and removed (any thread, also while the loop
// runs), printers to poll now, the pools' results, a stop. Each hand-over wakes the loop, which takes them all at once
// at the top of its turn; the loop's own state is never touched from another thread.
#include "fleet/fleet.h"
#include "fleet/fleet_target.h"
#include "fleet/io_backend.h"
#include "fleet/printer_route.h"
#include "fleet/usb_status.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_set>
#include <utility>
#include <vector>

namespace quor::fleet {

// What a pool hands back for a printer's job: a route looked up, or a USB exchange's record or
// reason.
struct PoolResult {
    std::size_t index = 0;
    bool lookup = false;
    RouteLookup route;
    UsbStatus usb;
};

class HandOver {
public:
    // backend wakes the loop.
    explicit HandOver(IoBackend& backend) : backend(backend) {}

    // Gives the new printer its id (from 1, never used twice, in the order the loop takes them)
    // and returns it.
    TargetId Add(std::unique_ptr<FleetTarget> target);
    // False for an id never given out or removed already. A printer still waiting to be taken
    // is taken as removed.
    bool Remove(TargetId id);
    void Post(PoolResult result);
    // False for an id never given out or removed already.
    bool PollNow(TargetId id);
    void Stop() noexcept;

    bool StopRequested() const { return stopRequested.load(); }
    void ClearStop() { stopRequested.store(false); }
    // Printers added and not removed, including those the loop has not taken yet.
    std::size_t Size() const { return size.load(); }
    // A removed printer the loop has taken out.
    void Gone() { size.fetch_sub(1); }

    struct Batch {
        std::vector<std::unique_ptr<FleetTarget>> added;
        std::vector<TargetId> removed;
        std::vector<PoolResult> results;
        std::vector<TargetId> pollNow;
    };
    // Everything handed over since the last take; false when nothing came. `force` takes
    // whatever is there even without a wake (a run's or a round's start).
    bool Take(Batch& batch, bool force = false);

private:
    void Wake() noexcept;

    IoBackend& backend;
    mutable std::mutex mutex;
    TargetId nextId = 1;
    std::vector<std::unique_ptr<FleetTarget>> added;
    std::vector<TargetId> removals;
    std::unordered_set<TargetId> removedIds;
    std::vector<PoolResult> poolResults;
    std::vector<TargetId> pollNow;
    std::atomic<bool> news{false};
    std::atomic<bool> stopRequested{false};
    std::atomic<std::size_t> size{0};
};

} // namespace quor::fleet
