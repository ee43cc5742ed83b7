// One run of the fleet benchmark, in a process of its own (`tp7xx-bench fleet-run POLLER N
// SECONDS SILENT SOFT_LIMIT [INTERVAL_MS]`): N printers of the responder process (SILENT of them
// never answer), each due once an interval (1000 ms unless given), polled for SECONDS by
//   floor         an epoll poller of bare system calls, due times spread over the interval,
//   floor-burst   the same with every printer due at the interval's start,
//   engine-epoll  the fleet engine's Run,
//   capi          8 threads of blocking tp7xx_read_status calls,
//   capi-fleet    one tp7xx_fleet_poll round an interval,
//   watch         `tp7xx watch` as a process,
// under a soft descriptor limit of SOFT_LIMIT (0: as it came), and one line of figures on
// standard output (fleet_pollers.h).
#include "bench/fleet_bench.h"
#include "bench/fleet_pollers.h"

#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tp7xx::bench {
namespace {

using std::chrono::milliseconds;

// This process's CPU seconds, and those of them in user space. The first from the scheduler's
// own count (exact at any rate of polls); the second as getrusage has it, which the system may
// split between user and system by sampling at its clock ticks, so it is a share, not a count.
std::pair<double, double> CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
    };
    return {ProcessCpuSeconds(getpid()), seconds(usage.ru_utime)};
}

void Poll(const std::string& poller, const RunPlan& plan, Tally& tally)
{
    if (poller == "floor") {
        PollOnTheFloor(plan, Schedule::Spread, tally);
    } else if (poller == "floor-burst") {
        PollOnTheFloor(plan, Schedule::Burst, tally);
    } else if (poller == "engine-epoll") {
        PollOnTheEngine(plan, tally);
    } else if (poller == "capi") {
        PollThroughCapiThreads(plan, tally);
    } else if (poller == "capi-fleet") {
        PollThroughCapiRounds(plan, tally);
    } else {
        throw std::runtime_error("no poller " + poller);
    }
}

} // namespace

int RunFleetProbe(const std::vector<std::string>& arguments)
{
    if (arguments.size() != 5 && arguments.size() != 6) {
        std::fprintf(stderr, "usage: tp7xx-bench fleet-run POLLER N SECONDS SILENT SOFT_LIMIT "
                             "[INTERVAL_MS]\n");
        return 2;
    }
    const std::string poller = arguments[0];
    RunPlan plan;
    plan.printers = std::stoi(arguments[1]);
    const double seconds = std::stod(arguments[2]);
    plan.silent = std::stoi(arguments[3]);
    plan.softLimit = std::stol(arguments[4]);
    if (arguments.size() == 6) {
        plan.interval = milliseconds(std::stol(arguments[5]));
    }
    // A process the run starts sets its own limit.
    if (plan.softLimit > 0 && poller != "watch") {
        rlimit limit{};
        getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = static_cast<rlim_t>(plan.softLimit);
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    // Time for a poller to set up (a fleet of thousands added) before the first poll is due.
    plan.start = Clock::now() + milliseconds(200);
    plan.end = plan.start +
               std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    if (poller == "watch") {
        return WatchWithTheTool(plan);
    }
    Tally tally(plan);
    // The CPU after the first interval, sampled by a thread that only sleeps.
    std::pair<double, double> cpuAtOne;
    std::pair<double, double> cpuAtEnd;
    std::thread sampler([&] {
        std::this_thread::sleep_until(plan.start + plan.interval);
        cpuAtOne = CpuSeconds();
        std::this_thread::sleep_until(plan.end);
        cpuAtEnd = CpuSeconds();
    });
    try {
        Poll(poller, plan, tally);
    } catch (const std::exception& error) {
        sampler.join();
        std::printf("error=%s\n", error.what());
        return 1;
    }
    sampler.join();
    const double steadyWall =
        std::chrono::duration<double>(plan.end - plan.start - plan.interval).count();
    tally.Print(cpuAtEnd.first - cpuAtOne.first, cpuAtEnd.second - cpuAtOne.second, steadyWall);
    return 0;
}

} // namespace tp7xx::bench
