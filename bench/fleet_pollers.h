#pragma once
// The pollers a run of the fleet benchmark measures (fleet_probe_posix.cpp runs one per
// process), each polling the responders' printers for a time on one of two schedules, its polls
// counted in a Tally:
//   spread  each printer due once an interval, the printers' due times spread evenly over it (as
//           the engine's Run spreads them): the floor, the engine's Run, the C API's 8 threads,
//           `tp7xx watch`;
//   burst   every printer due at the start of each interval (a round): the floor, the C API's
//           rounds (tp7xx_fleet_poll).
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tp7xx::bench {

using Clock = std::chrono::steady_clock;

enum class Schedule { Spread, Burst };

struct RunPlan {
    int printers = 0;
    int silent = 0; // how many of them never answer (IsSilent)
    std::chrono::milliseconds interval{1000};
    Clock::time_point start;
    Clock::time_point end;
    // The soft descriptor limit the run has (0: as it came), for a poller that starts a process.
    long softLimit = 0;

    // The due time of printer i's k'th poll.
    Clock::time_point Due(Schedule schedule, int printer, std::int64_t k) const;
};

// What every poller records; thread-safe for the C API's threads.
class Tally {
public:
    explicit Tally(const RunPlan& plan);

    void Poll(int printer, Clock::time_point due, Clock::time_point done, bool ok);

    // One line of figures on standard output: polls, failures, CPU per poll (and the user
    // space's part of it) and share of a core after the first interval, due-to-reply p50/p99 in
    // the first interval and after, descriptors and resident memory at the end, the longest gap
    // between two of a live printer's replies.
    void Print(double steadyCpu, double steadyUser, double steadyWall) const;

private:
    const RunPlan& plan;
    mutable std::mutex mutex;
    std::uint64_t polls = 0;
    std::uint64_t failures = 0;
    std::uint64_t okPolls = 0;
    std::vector<double> first;
    std::vector<double> steady;
    std::vector<Clock::time_point> last;
    std::vector<double> gaps;
};

// An epoll poller of bare system calls: socket, connect, epoll_ctl, send, recv, close for each
// exchange, the waits shared.
void PollOnTheFloor(const RunPlan& plan, Schedule schedule, Tally& tally);
// The engine's Run (spread).
void PollOnTheEngine(const RunPlan& plan, Tally& tally);
// 8 threads of blocking tp7xx_read_status calls on open host handles (spread).
void PollThroughCapiThreads(const RunPlan& plan, Tally& tally);
// One tp7xx_fleet_poll round an interval (burst).
void PollThroughCapiRounds(const RunPlan& plan, Tally& tally);

// A process's CPU seconds so far, all its threads, user and system, from the scheduler's own
// count (exact, where the user and system times of getrusage and /proc are sampled at clock
// ticks: a few hundred polls a second would be a few ticks).
double ProcessCpuSeconds(pid_t pid);

// `tp7xx watch` as a process over a targets file, under the run's descriptor limit as `ulimit
// -n` sets it (soft and hard; watch raises its soft limit to the hard one): its line of figures
// from what the system says of the process (CPU after the first interval, descriptors, peak
// resident memory) and what watch says at its end (polls, failures). No latencies: watch
// reports none per poll. Returns the exit status.
int WatchWithTheTool(const RunPlan& plan);

} // namespace tp7xx::bench
