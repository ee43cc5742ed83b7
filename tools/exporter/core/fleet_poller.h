#pragma once
// The exporter's background polls: every configured printer on one fleet engine, run on a thread
// of its own, each result into the fleet state as it comes. A printer that never answers holds
// no thread and delays no other (it waits out its reply bound in the engine's loop), however
// many of them there are. Probes ask the same engine to poll a printer now, so that a probe
// and the background poll never meet at the printer's lock.
#include "fleet/fleet.h"
#include "tools/exporter/core/fleet_state.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <mutex>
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

    // The printers of `targets` from now on: those that stay are polled on (their counters
    // kept), new ones from now, gone ones no more. UsageError naming the printer the engine
    // refuses, and nothing changed then. Safe from any thread, one reconfiguration at a time.
    void Reconfigure(std::vector<cli::FleetTarget> targets);
    // Asks for a poll of the printer as soon as the engine can, unless its poll is under way or
    // waiting already (its result is the one to wait for then); the result comes as any other.
    // False for a printer not configured.
    bool PollNow(PrinterId id);

    // Ends the polls soon: network exchanges under way are closed at once, a USB exchange or a
    // lookup still running ends within its own bounds. Idempotent.
    void Stop();
    // True once polling has ended by itself, which only a fault does; Error says which.
    bool Ended() const { return ended.load(); }
    std::string Error() const;

private:
    void Run();
    quor::fleet::TargetId AddToEngine(PrinterId id, const cli::FleetTarget& target);

    FleetState& state;
    const bool network;
    const std::chrono::milliseconds interval;
    quor::fleet::Fleet fleet;
    std::mutex reconfiguring; // one reconfiguration at a time
    mutable std::mutex ids;   // the two maps below
    std::unordered_map<quor::fleet::TargetId, PrinterId> printerOf;
    std::unordered_map<PrinterId, quor::fleet::TargetId> engineIdOf;
    std::atomic<bool> ended{false};
    std::exception_ptr error;
    std::thread thread;
};

} // namespace tp7xx::exporter
