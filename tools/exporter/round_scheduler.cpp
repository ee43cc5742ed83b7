/*
 * Starts a round of polls at each interval on a thread of its own and follows each poll to its
 * end. StartRound claims the idle printers through their busy flags and hands them to the poller;
 * the completions record the outcome, free the printer and count the round down. Flags and round
 * are held by shared pointers, so completions can run after the scheduler is gone.
 */
#include "tools/exporter/round_scheduler.h"

#include <atomic>
#include <vector>

namespace tp7xx::exporter {
namespace {

using SteadyClock = std::chrono::steady_clock;

struct Round {
    SteadyClock::time_point start = SteadyClock::now();
    std::atomic<std::size_t> pending{0};
};

} // namespace

// Which printers have a poll under way. The polls' completions hold it, so it lives as long as
// the last of them.
struct RoundScheduler::Shared {
    explicit Shared(std::size_t size) : busy(size) {}
    std::vector<std::atomic<bool>> busy;
};

RoundScheduler::RoundScheduler(FleetState& state, Poller& poller,
                               std::chrono::milliseconds interval)
    : state(state), poller(poller), interval(interval),
      shared(std::make_shared<Shared>(state.Size())), thread([this] { Run(); })
{
}

RoundScheduler::~RoundScheduler() { Stop(); }

void RoundScheduler::Stop()
{
    {
        const std::lock_guard<std::mutex> hold(guard);
        stopping = true;
    }
    wake.notify_all();
    if (thread.joinable()) {
        thread.join();
    }
}

void RoundScheduler::Run()
{
    auto next = SteadyClock::now();
    std::unique_lock<std::mutex> hold(guard);
    while (!stopping) {
        hold.unlock();
        StartRound();
        hold.lock();
        // Rounds keep their pace: a late start is not carried into the next one.
        next = std::max(next + interval, SteadyClock::now());
        // With a 10 s interval, a StartRound that takes 12 s gives max(10, 12) = 12: the wait ends
        // at once and the following round is due at 22.
        wake.wait_until(hold, next, [this] { return stopping; });
    }
}

void RoundScheduler::StartRound()
{
    auto round = std::make_shared<Round>();
    std::vector<std::size_t> due;
    for (std::size_t i = 0; i < state.Size(); ++i) {
        // The exchange tests and claims in one step: an old value of true means the last poll has
        // not ended.
        if (shared->busy[i].exchange(true)) {
            state.PollSkipped();
        } else {
            due.push_back(i);
        }
    }
    if (due.empty()) {
        return;
    }
    // Set in full before the first Poll: completions run on other threads, and a count raised
    // inside the loop could reach zero early.
    round->pending = due.size();
    for (const std::size_t i : due) {
        state.PollStarted();
        poller.Poll(state.Target(i).target,
                    [&state = state, shared = shared, round, i](PollOutcome outcome) {
                        // Recorded before the flag is cleared, so the printer's next poll cannot
                        // record ahead of this one.
                        state.Record(i, std::move(outcome));
                        shared->busy[i] = false;
                        if (--round->pending == 0) {
                            state.RoundEnded(SteadyClock::now() - round->start);
                        }
                    });
    }
}

} // namespace tp7xx::exporter
