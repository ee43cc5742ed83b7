#pragma once
// The engine behind Fleet: the targets, the timers, the bound on exchanges in flight, the loop
// that runs them, and the hand-over from other threads (added and removed printers, the pool's
// results, a stop).
#include "fleet/blocking_pool.h"
#include "fleet/fleet.h"
#include "fleet/fleet_target.h"
#include "fleet/io_backend.h"

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <queue>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace quor::fleet {

class FleetLoop {
public:
    explicit FleetLoop(const FleetOptions& options);
    ~FleetLoop();
    FleetLoop(const FleetLoop&) = delete;
    FleetLoop& operator=(const FleetLoop&) = delete;

    TargetId Add(const TargetSpec& target);
    bool Remove(TargetId id);
    std::size_t Size() const { return size.load(); }
    void PollRound(std::chrono::milliseconds timeLimit, const ResultCallback& onResult);
    void Run(const ResultCallback& onResult);
    void Stop() noexcept;
    const char* BackendName() const { return backend->Name(); }
    std::size_t InFlightBound() const { return configuredBound; }

    // The exchange's steps, called by its target.
    void Advance(FleetTarget& target, std::int64_t result);

private:
    struct Timer {
        Clock::time_point at;
        std::size_t index;
        std::uint64_t serial;
        bool operator>(const Timer& other) const { return at > other.at; }
    };
    // What the pool hands back: a route looked up, or a USB exchange's record or reason.
    struct PoolResult {
        std::size_t index = 0;
        std::uint64_t poll = 0;
        bool lookup = false;
        RouteLookup route;
        bool ok = false;
        std::array<std::uint8_t, StatusRecordLength> record{};
        Failure failure;
    };
    enum class Mode { Round, Continuous };

    void Loop(Mode mode, std::chrono::milliseconds timeLimit, const ResultCallback& onResult);
    std::size_t ComputeBound() const;
    void PrepareLocks();
    void TakeHandOvers();
    // The loop's turns until the round or the run is over.
    void Turn(Clock::time_point roundEnd, std::chrono::milliseconds timeLimit);
    void StartRound();
    void Flush();
    void ExpireRound(std::chrono::milliseconds limit);
    void StopAll();
    void RunTimers(Clock::time_point now);
    void StartWaiting(Clock::time_point now);
    std::uint32_t WaitTime(Clock::time_point now, Clock::time_point roundEnd) const;

    void StartPoll(FleetTarget& target, Clock::time_point due);
    void Proceed(FleetTarget& target);
    void PostLookup(FleetTarget& target);
    void PostUsbExchange(FleetTarget& target);
    void TakePoolResult(PoolResult& result);
    void TryStart(FleetTarget& target, Clock::time_point now);
    void LockBusy(FleetTarget& target, Clock::time_point now);
    void NoDescriptor(FleetTarget& target, Clock::time_point now);
    void CancelExchange(FleetTarget& target, Failure reason, bool silent);
    void Fail(FleetTarget& target, ResultCode code, std::string message);
    void Finish(FleetTarget& target, ResultCode code, std::string message);
    void Deliver(FleetTarget& target, const PollResult& result);
    void ScheduleNext(FleetTarget& target, Clock::time_point now);
    void SetTimer(FleetTarget& target, Clock::time_point at);
    void OnTimer(FleetTarget& target, Clock::time_point now);

    const FleetOptions options;
    std::unique_ptr<IoBackend> backend;

    // Handed over by other threads, under the mutex.
    mutable std::mutex mutex;
    TargetId nextId = 1;
    std::vector<std::pair<TargetId, TargetSpec>> added;
    std::vector<TargetId> removals;
    std::unordered_set<TargetId> removedIds;
    std::vector<PoolResult> poolResults;
    std::atomic<bool> news{false};
    std::atomic<bool> stopRequested{false};
    std::atomic<std::size_t> size{0};
    std::atomic<bool> running{false};

    // The loop's own.
    std::vector<std::unique_ptr<FleetTarget>> targets;
    std::unordered_map<TargetId, std::size_t> indexOf;
    std::priority_queue<Timer, std::vector<Timer>, std::greater<>> timers;
    std::deque<std::size_t> waiting;
    std::size_t inFlight = 0;
    std::size_t configuredBound = 0;
    std::size_t bound = 0;
    std::size_t roundLeft = 0;
    Mode mode = Mode::Round;
    bool stopping = false;
    bool starting = false;
    const ResultCallback* callback = nullptr;

    // Last, so that its threads end before anything they hand results to.
    BlockingPool pool;
};

} // namespace quor::fleet
