#pragma once
// The engine behind Fleet: the printers and where each one's poll stands, run on one thread. Its
// helpers each do one thing: what other threads hand over (HandOver), the timers (TimerQueue),
// the bound on exchanges in flight (InFlightBudget), the network exchange's steps
// (NetworkExchange), the pace of the questions to each spooler (SpoolerGates) and the blocking
// work, each kind on its own pool (BlockingPool). The loop decides when each printer is polled
// (a round, or every printer at its interval), takes its route and its lock, and hands each
// result to the caller.
#include "fleet/blocking_pool.h"
#include "fleet/fleet.h"
#include "fleet/fleet_target.h"
#include "fleet/hand_over.h"
#include "fleet/in_flight_budget.h"
#include "fleet/io_backend.h"
#include "fleet/network_exchange.h"
#include "fleet/spooler_gates.h"
#include "fleet/timer_queue.h"
#include "fleet/waiting_room.h"

#include <atomic>
#include <memory>
#include <vector>

namespace quor::fleet {

class FleetLoop final : NetworkExchange::Owner {
public:
    explicit FleetLoop(const FleetOptions& options);
    ~FleetLoop();
    FleetLoop(const FleetLoop&) = delete;
    FleetLoop& operator=(const FleetLoop&) = delete;

    TargetId Add(const Target& target);
    bool Remove(TargetId id) { return handOver.Remove(id); }
    bool PollNow(TargetId id) { return handOver.PollNow(id); }
    std::size_t Size() const { return handOver.Size(); }
    void PollRound(std::chrono::milliseconds timeLimit, const ResultCallback& onResult);
    void Run(const ResultCallback& onResult);
    void Stop() noexcept { handOver.Stop(); }
    const char* BackendName() const { return backend->Name(); }
    std::size_t InFlightBound() const { return budget.Configured(); }

private:
    enum class Mode { Round, Continuous };

    void Loop(Mode mode, std::chrono::milliseconds timeLimit, const ResultCallback& onResult);
    void TakeHandOvers(bool force = false);
    // The printer of this id, none when the loop has not taken it or it was removed.
    FleetTarget* TargetOf(TargetId id) const;
    // The loop's turns until the round or the run is over.
    void Turn(Clock::time_point roundEnd, std::chrono::milliseconds timeLimit);
    void StartRound();
    void SpreadFirstPolls();
    void ExpireRound(std::chrono::milliseconds limit);
    void StopAll();
    void RunTimers(Clock::time_point now);
    void StartWaiting(Clock::time_point now);
    std::uint32_t WaitTime(Clock::time_point now, Clock::time_point roundEnd) const;

    // `extra`: asked for by PollNow, outside the printer's regular times.
    void StartPoll(FleetTarget& target, Clock::time_point due, bool extra = false);
    void StartPollsAskedFor(Clock::time_point now);
    void AwaitJob(FleetTarget& target);
    void LookUp(FleetTarget& target, Clock::time_point now);
    void Proceed(FleetTarget& target);
    void PostLookup(FleetTarget& target, BlockingPool& pool);
    void PostUsbExchange(FleetTarget& target);
    void TakePoolResult(PoolResult& result);
    void TakeLookup(FleetTarget& target, RouteLookup& lookup, Clock::time_point now);
    void TakeUsbStatus(FleetTarget& target, UsbStatus& status, Clock::time_point now);
    void TakeRelease(const SpoolerGates::Release& release);
    void TryStart(FleetTarget& target, Clock::time_point now);
    void LockBusy(FleetTarget& target, Clock::time_point now);
    void NoDescriptor(FleetTarget& target, Clock::time_point now);
    void Finish(FleetTarget& target, native::Failure failure);
    void Deliver(FleetTarget& target, const PollResult& result);
    void ScheduleNext(FleetTarget& target, Clock::time_point now);
    void OnTimer(FleetTarget& target, Clock::time_point now);

    // NetworkExchange::Owner
    void SetTimer(FleetTarget& target, Clock::time_point at) override;
    void Ended(FleetTarget& target, native::Failure failure) override { Finish(target, failure); }

    const FleetOptions options;
    InFlightBudget budget;
    std::unique_ptr<IoBackend> backend;
    HandOver handOver;
    NetworkExchange exchange;
    std::atomic<bool> running{false};

    // The loop's own.
    std::vector<std::unique_ptr<FleetTarget>> targets;
    // The printers taken and not removed.
    std::size_t present = 0;
    TimerQueue timers;
    SpoolerGates gates;
    WaitingRoom waiting;
    // Printers PollNow asked for that the run has not started yet.
    std::vector<TargetId> pollNow;
    std::size_t roundLeft = 0;
    Mode mode = Mode::Round;
    bool stopping = false;
    bool starting = false;
    const ResultCallback* callback = nullptr;

    // Last, so that their threads end before anything they hand results to.
    BlockingPool usbPool;
    BlockingPool spoolerPool;
    BlockingPool resolverPool;
};

} // namespace quor::fleet
