#pragma once
// The exporter's background polls: every configured printer on one fleet engine, run on a thread
// of its own, each result into the fleet state as it comes. A printer that never answers holds
// no thread and delays no other (it waits out its reply bound in the engine's loop), however
// many of them there are.
#include "fleet/fleet.h"
#include "tools/exporter/core/fleet_state.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <string>
#include <thread>
#include <unordered_map>

namespace tp7xx::exporter {

class FleetPoller {
public:
    // Starts polling every printer of `state` every `interval`, a queue over its TCP/IP port
    // with `network`. Raises UsageError for a printer the engine refuses (naming it), and
    // std::runtime_error when the engine cannot start. `state` must outlive the poller.
    FleetPoller(FleetState& state, bool network, std::chrono::milliseconds interval);
    ~FleetPoller();
    FleetPoller(const FleetPoller&) = delete;
    FleetPoller& operator=(const FleetPoller&) = delete;

    // Ends the polls soon: network exchanges under way are closed at once, a USB exchange or a
    // lookup still running ends within its own bounds. Idempotent.
    void Stop();
    // True once polling has ended by itself, which only a fault does; Error says which.
    bool Ended() const { return ended.load(); }
    std::string Error() const;

private:
    void Run();

    FleetState& state;
    quor::fleet::Fleet fleet;
    std::unordered_map<quor::fleet::TargetId, std::size_t> indexOf;
    std::atomic<bool> ended{false};
    std::exception_ptr error;
    std::thread thread;
};

} // namespace tp7xx::exporter
