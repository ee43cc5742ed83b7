/*
 * Drives a fleet of benchmark printers by several polling methods and reduces each run to one line
 * of key=value figures. A RunPlan fixes the start, end, interval and due times. The in-process
 * pollers hand each finished poll to a shared Tally, which Print turns into the line once polling
 * is over. A reply counts as good only if it names the printer that was asked. The watch run has
 * no Tally: it starts the tool as a child process, samples it from outside and builds a line with
 * the same keys from the tool's own totals.
 */
#include "bench/fleet_pollers.h"

#include "bench/fleet_bench.h"
#include "bench/loopback.h"

#include "common/descriptor_limit.h"
#include "fleet/fleet.h"
#include "native/export/tp7xx.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tp7xx::bench {
namespace {

using std::chrono::milliseconds;

// Printers are dealt out by stride: thread t takes t, t + 8, t + 16 and so on, so no handle is
// used by two threads.
constexpr int CapiThreads = 8;

// The peak, which the system keeps without a descriptor to read it with (a run that exhausted
// its descriptors could open no /proc file).
long ResidentKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Takes its own copy because it sorts. The rank is rounded down with no interpolation: for 5
// values and a share of 0.99, 0.99 * 4 = 3.96 picks index 3, the fourth smallest. An empty set
// gives 0.
double Percentile(std::vector<double> values, double share)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1));
    return values[at];
}

// Counts the printers that should answer; the expected number of polls is based on these alone.
int LivePrinters(const RunPlan& plan)
{
    int live = 0;
    for (int i = 0; i < plan.printers; ++i) {
        live += IsSilent(i, plan.printers, plan.silent) ? 0 : 1;
    }
    return live;
}

double Seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

} // namespace

// CPU time of the whole process, all threads together, for this process or another one. Gives 0 if
// the process has no readable clock, so callers take the difference of two samples while it still
// lives.
double ProcessCpuSeconds(pid_t pid)
{
    clockid_t clock = 0;
    timespec time{};
    if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &time) != 0) {
        return 0;
    }
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

Clock::time_point RunPlan::Due(Schedule schedule, int printer, std::int64_t k) const
{
    // Burst makes the whole fleet due at the start of period k; Spread shifts each printer by its
    // share of the interval. With 1000 ms and 4 printers, printer 1 in period 2 is due at start +
    // 2000 + 250 ms. Multiplying before dividing keeps that share from being truncated away in
    // large fleets.
    const auto period = start + interval * k;
    return schedule == Schedule::Burst ? period : period + interval * printer / printers;
}

// Both vectors are indexed by printer number and sized here once. A default time point in last
// means that printer has had no good poll yet.
Tally::Tally(const RunPlan& plan)
    : plan(plan), last(static_cast<std::size_t>(plan.printers)),
      gaps(static_cast<std::size_t>(plan.printers))
{
}

// Takes the lock because the C API threads report concurrently. A failed poll is only counted: it
// adds no latency and leaves last alone, so a gap runs across failures.
void Tally::Poll(int printer, Clock::time_point due, Clock::time_point done, bool ok)
{
    const std::lock_guard<std::mutex> lock(mutex);
    ++polls;
    if (!ok) {
        ++failures;
        return;
    }
    // Measured from the due time, not from when the poll really began, so a poller that runs late
    // pays for it. With an interval of 1000 ms, a poll due at 999 ms goes to first and one due at
    // 1000 ms to steady.
    const double latency = std::chrono::duration<double, std::milli>(done - due).count();
    (due - plan.start < plan.interval ? first : steady).push_back(latency);
    auto& previous = last[static_cast<std::size_t>(printer)];
    if (previous != Clock::time_point{}) {
        auto& gap = gaps[static_cast<std::size_t>(printer)];
        // Good polls at 1000 and 3000 ms with a failure between them make a gap of 2000 ms.
        gap = std::max(gap, std::chrono::duration<double, std::milli>(done - previous).count());
    }
    previous = done;
    ++okPolls;
}

// The three arguments cover the time after the first interval, to match the steady latencies they
// are divided by. Call it when polling is over.
void Tally::Print(double steadyCpu, double steadyUser, double steadyWall) const
{
    const std::lock_guard<std::mutex> lock(mutex);
    double worstGap = 0;
    for (int i = 0; i < plan.printers; ++i) {
        // A silent printer is not expected to answer, so it has no say in the worst gap.
        if (!IsSilent(i, plan.printers, plan.silent)) {
            worstGap = std::max(worstGap, gaps[static_cast<std::size_t>(i)]);
        }
    }
    const double due = Seconds(plan.end - plan.start) / Seconds(plan.interval);
    const auto steadyPolls = static_cast<double>(steady.size());
    const quor::common::DescriptorUse use = quor::common::CurrentDescriptorUse();
    // Seconds become microseconds per poll: 0.05 s of CPU over 1000 steady polls prints as 50.00.
    // A zero divisor prints 0 instead of dividing.
    std::printf("polls=%llu failures=%llu ok=%llu expected=%.0f cpuPerPollUs=%.2f "
                "userPerPollUs=%.2f coreShare=%.4f p50First=%.3f p99First=%.3f p50Steady=%.3f "
                "p99Steady=%.3f fds=%llu rssKb=%ld worstGapMs=%.1f\n",
                static_cast<unsigned long long>(polls), static_cast<unsigned long long>(failures),
                static_cast<unsigned long long>(okPolls), LivePrinters(plan) * due,
                steadyPolls > 0 ? steadyCpu / steadyPolls * 1e6 : 0,
                steadyPolls > 0 ? steadyUser / steadyPolls * 1e6 : 0,
                steadyWall > 0 ? steadyCpu / steadyWall : 0, Percentile(first, 0.5),
                Percentile(first, 0.99), Percentile(steady, 0.5), Percentile(steady, 0.99),
                static_cast<unsigned long long>(use.open), ResidentKilobytes(), worstGap);
}

// A single thread runs all exchanges: it starts what is due, sleeps in epoll until the next due
// time or an event, then moves each reported exchange one step on, from connect to send to
// receive.
void PollOnTheFloor(const RunPlan& plan, Schedule schedule, Tally& tally)
{
    // One slot per printer, free while fd is -1. Epoll keeps pointers to these slots, so the
    // vector holding them must not be resized during the run.
    struct Exchange {
        int fd = -1;
        int printer = 0;
        Clock::time_point due;
        bool sent = false;
        int received = 0;
        std::uint8_t reply[RecordLength];
    };
    const int printers = plan.printers;
    std::vector<sockaddr_in> addresses(static_cast<std::size_t>(printers));
    for (int i = 0; i < printers; ++i) {
        addresses[i].sin_family = AF_INET;
        addresses[i].sin_port = htons(PrinterPort);
        inet_pton(AF_INET, FleetAddress(i).c_str(), &addresses[i].sin_addr);
    }
    std::vector<Exchange> exchanges(static_cast<std::size_t>(printers));
    const int epoll = epoll_create1(EPOLL_CLOEXEC);
    const std::uint8_t request[] = {0x1B, 0x41, 0x00};
    std::int64_t next = 0; // the next poll, counted over all printers in due order
    epoll_event events[256];
    auto finish = [&](Exchange& exchange, bool ok) {
        // Closing the socket also takes it out of the epoll set, and fd = -1 frees the slot for
        // the printer's next poll.
        close(exchange.fd);
        exchange.fd = -1;
        tally.Poll(exchange.printer, exchange.due, Clock::now(), ok);
    };
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (now >= plan.end) {
            break;
        }
        for (;;) {
            // The running count splits into printer and period: with 3 printers, next = 7 is
            // printer 1 in period 2. Due times never fall as next grows, under either schedule, so
            // the first one still ahead ends the loop.
            const int printer = static_cast<int>(next % printers);
            const Clock::time_point due = plan.Due(schedule, printer, next / printers);
            if (due > now) {
                break;
            }
            // Advances before the busy check, so a poll skipped for a busy slot is dropped for
            // good and not tallied. A silent printer therefore holds its one connection and is not
            // asked again.
            ++next;
            Exchange& exchange = exchanges[static_cast<std::size_t>(printer)];
            if (exchange.fd >= 0) {
                continue; // still busy from its last poll
            }
            exchange = Exchange{};
            exchange.printer = printer;
            exchange.due = due;
            exchange.fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            connect(exchange.fd, reinterpret_cast<const sockaddr*>(&addresses[printer]),
                    sizeof(sockaddr_in));
            epoll_event event{};
            // Edge-triggered and registered for both directions at once, so one epoll_ctl call
            // serves the whole exchange; a level-triggered EPOLLOUT would keep waking the loop
            // while it waits for the reply.
            event.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;
            event.data.ptr = &exchange;
            epoll_ctl(epoll, EPOLL_CTL_ADD, exchange.fd, &event);
        }
        const int printer = static_cast<int>(next % printers);
        // Rounded up, because 0.4 ms cut to 0 would make the loop spin until the due time. A due
        // time already past is held at 0, since epoll_wait takes -1 as waiting forever.
        const auto wait = std::chrono::ceil<milliseconds>(
            plan.Due(schedule, printer, next / printers) - Clock::now());
        const int count = epoll_wait(epoll, events, 256,
                                     static_cast<int>(std::max<std::int64_t>(wait.count(), 0)));
        for (int i = 0; i < count; ++i) {
            auto& exchange = *static_cast<Exchange*>(events[i].data.ptr);
            if (exchange.fd < 0) {
                continue;
            }
            // Before the request is out, an error or hangup means the connection failed.
            // Afterwards recv decides, as reply bytes may still be waiting.
            if ((events[i].events & (EPOLLERR | EPOLLHUP)) != 0 && !exchange.sent) {
                finish(exchange, false);
                continue;
            }
            if (!exchange.sent && (events[i].events & EPOLLOUT) != 0) {
                // The first EPOLLOUT tells that the non-blocking connect is through. MSG_NOSIGNAL
                // turns a closed peer into an error return instead of a SIGPIPE that would end the
                // process.
                exchange.sent = send(exchange.fd, request, sizeof request, MSG_NOSIGNAL) == 3;
                if (!exchange.sent) {
                    finish(exchange, false);
                }
                continue;
            }
            if ((events[i].events & (EPOLLIN | EPOLLRDHUP)) != 0) {
                // The reply may come in pieces, so each read appends and asks only for the bytes
                // still lacking.
                const ssize_t got = recv(exchange.fd, exchange.reply + exchange.received,
                                         RecordLength - exchange.received, 0);
                if (got > 0) {
                    exchange.received += static_cast<int>(got);
                }
                if (exchange.received == static_cast<int>(RecordLength)) {
                    finish(exchange, NamesPrinter(exchange.reply, exchange.printer));
                } else if (got == 0 || (got < 0 && errno != EAGAIN)) {
                    finish(exchange, false);
                }
            }
        }
    }
    // Exchanges still open at the end are closed without a tally, so they count neither as polls
    // nor as failures.
    for (auto& exchange : exchanges) {
        if (exchange.fd >= 0) {
            close(exchange.fd);
        }
    }
    close(epoll);
}

void PollOnTheEngine(const RunPlan& plan, Tally& tally)
{
    std::this_thread::sleep_until(plan.start);
    quor::fleet::FleetOptions options;
    options.backend = quor::fleet::Backend::Epoll;
    quor::fleet::Fleet fleet(options);
    std::vector<int> numberOf;
    for (int i = 0; i < plan.printers; ++i) {
        quor::fleet::Target target;
        target.kind = quor::fleet::TargetKind::Host;
        const std::string address = FleetAddress(i);
        target.name.assign(address.begin(), address.end());
        target.interval = plan.interval;
        const auto id = fleet.Add(target);
        // Maps the engine's ids back to printer numbers. Resizing to id + 1 relies on each new id
        // being larger than the last; a smaller one would cut entries off.
        numberOf.resize(static_cast<std::size_t>(id) + 1);
        numberOf[static_cast<std::size_t>(id)] = i;
    }
    // Run occupies this thread, so a second one waits for the end and stops the fleet.
    std::thread stopper([&] {
        std::this_thread::sleep_until(plan.end);
        fleet.Stop();
    });
    fleet.Run([&](const quor::fleet::PollResult& result) {
        const int printer = numberOf[static_cast<std::size_t>(result.target)];
        tally.Poll(printer, result.due, result.finished,
                   result.Ok() && NamesPrinter(result.record.data(), printer));
    });
    stopper.join();
}

void PollThroughCapiThreads(const RunPlan& plan, Tally& tally)
{
    const int printers = plan.printers;
    std::vector<tp7xx_printer*> handles(static_cast<std::size_t>(printers), nullptr);
    for (int i = 0; i < printers; ++i) {
        tp7xx_open_host(FleetAddress(i).c_str(), &handles[static_cast<std::size_t>(i)]);
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < CapiThreads; ++t) {
        threads.emplace_back([&, t] {
            for (std::int64_t k = 0;; ++k) {
                for (int i = t; i < printers; i += CapiThreads) {
                    const Clock::time_point due = plan.Due(Schedule::Spread, i, k);
                    // Due times only rise along a thread's walk, so the first one at or past the
                    // end means nothing is left for it.
                    if (due >= plan.end) {
                        return;
                    }
                    // Reads block, so a slow printer delays those behind it on the same thread.
                    // For a due time already past this returns at once, and the delay shows up as
                    // latency.
                    std::this_thread::sleep_until(due);
                    std::uint8_t record[TP7XX_STATUS_LENGTH];
                    const int result = tp7xx_read_status(handles[static_cast<std::size_t>(i)],
                                                         record, sizeof record);
                    tally.Poll(i, due, Clock::now(), result == TP7XX_OK && NamesPrinter(record, i));
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (tp7xx_printer* handle : handles) {
        tp7xx_close(handle);
    }
}

void PollThroughCapiRounds(const RunPlan& plan, Tally& tally)
{
    tp7xx_fleet* fleet = nullptr;
    if (tp7xx_fleet_create(0, &fleet) != TP7XX_OK) {
        throw std::runtime_error(std::string("tp7xx_fleet_create: ") + tp7xx_last_error());
    }
    // The callback is a plain function pointer and can capture nothing, so what it needs travels
    // through the context pointer. The spare entry in numberOf leaves room for ids that run from 1
    // to the number of printers.
    struct Round {
        Tally& tally;
        std::vector<int> numberOf;
        Clock::time_point due;
    } round{tally, std::vector<int>(static_cast<std::size_t>(plan.printers) + 1), {}};
    for (int i = 0; i < plan.printers; ++i) {
        std::uint64_t id = 0;
        if (tp7xx_fleet_add_host(fleet, FleetAddress(i).c_str(), &id) != TP7XX_OK ||
            id >= round.numberOf.size()) {
            tp7xx_fleet_destroy(fleet);
            throw std::runtime_error(std::string("tp7xx_fleet_add_host: ") + tp7xx_last_error());
        }
        round.numberOf[id] = i;
    }
    const auto limitMs = static_cast<std::uint32_t>(plan.interval.count());
    for (std::int64_t k = 0;; ++k) {
        // One due time serves the whole round, while each result's finish is taken in its own
        // callback. A round that overruns makes the next start late, not vanish.
        round.due = plan.Due(Schedule::Burst, 0, k);
        if (round.due >= plan.end) {
            break;
        }
        std::this_thread::sleep_until(round.due);
        tp7xx_fleet_poll(
            fleet, limitMs,
            [](void* context, const tp7xx_fleet_result* result) {
                auto& into = *static_cast<Round*>(context);
                const int printer = into.numberOf[result->printer];
                into.tally.Poll(printer, into.due, Clock::now(),
                                result->result == TP7XX_OK &&
                                    NamesPrinter(result->record, printer));
            },
            &round);
    }
    tp7xx_fleet_destroy(fleet);
}

namespace {

std::size_t OpenDescriptors(pid_t pid)
{
    DIR* folder = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
    if (folder == nullptr) {
        return 0;
    }
    std::size_t count = 0;
    while (const dirent* entry = readdir(folder)) {
        // Skips the "." and ".." entries; the others are one per open descriptor.
        count += entry->d_name[0] != '.' ? 1 : 0;
    }
    closedir(folder);
    return count;
}

// The number after "KEY": in watch's end line.
double Figure(const std::string& line, const std::string& key)
{
    const auto at = line.find("\"" + key + "\":");
    // The 3 covers the two quotes and the colon: for polls the number starts 8 characters after
    // the match. A missing key gives -1.
    return at == std::string::npos ? -1 : std::stod(line.substr(at + key.size() + 3));
}

} // namespace

int WatchWithTheTool(const RunPlan& plan)
{
    const std::string targets = "/tmp/tp7xx-bench-watch-" + std::to_string(getpid());
    {
        // The block closes the file, and so flushes it, before the child is started to read it.
        std::ofstream file(targets, std::ios::trunc);
        for (int i = 0; i < plan.printers; ++i) {
            file << "--host " << FleetAddress(i) << '\n';
        }
    }
    // The tool is given whole seconds, at least one: 2.5 s becomes 3 and 0.4 s becomes 1. The
    // steady window and the expected count below use this rounded figure.
    const long duration = std::max<long>(1, std::lround(Seconds(plan.end - plan.start)));
    const std::string interval = std::to_string(plan.interval.count());
    const std::string seconds = std::to_string(duration);
    int out[2];
    if (pipe(out) != 0) {
        throw std::runtime_error("no pipe for watch");
    }
    std::this_thread::sleep_until(plan.start);
    const pid_t child = fork();
    if (child == 0) {
        if (plan.softLimit > 0) {
            // As `ulimit -n` sets it: watch raises its soft limit to the hard one.
            const rlimit limit{static_cast<rlim_t>(plan.softLimit),
                               static_cast<rlim_t>(plan.softLimit)};
            setrlimit(RLIMIT_NOFILE, &limit);
        }
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execl(TP7XX_CLI_PROGRAM, TP7XX_CLI_PROGRAM, "watch", "--targets", targets.c_str(),
              "--interval", interval.c_str(), "--duration", seconds.c_str(), "--json",
              static_cast<char*>(nullptr));
        // Reached only if execl failed. _exit leaves the parent's copied stdio buffers unwritten,
        // and 127 leads to the error line below.
        _exit(127);
    }
    // The parent must drop its writing end, or the reader would never see the end of the output.
    close(out[1]);
    std::string output;
    // Drains the pipe while this thread sleeps, so that a full pipe cannot stall the child. Output
    // may be used only after the join.
    std::thread reader([&] {
        char buffer[65536];
        for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;) {
            output.append(buffer, static_cast<std::size_t>(got));
        }
        close(out[0]);
    });
    // Leaves out the first interval and stops 200 ms early, so that the child is still running
    // when its CPU time and descriptors are read. With 10 s and a 1 s interval the window is 1.0
    // to 9.8 s.
    const Clock::time_point steadyFrom = plan.start + plan.interval;
    const Clock::time_point steadyTo =
        plan.start + std::chrono::seconds(duration) - milliseconds(200);
    std::this_thread::sleep_until(steadyFrom);
    const double cpuFrom = ProcessCpuSeconds(child);
    std::this_thread::sleep_until(steadyTo);
    const double cpuTo = ProcessCpuSeconds(child);
    const std::size_t descriptors = OpenDescriptors(child);
    reader.join();
    int status = 0;
    rusage usage{};
    // Reaps the child and brings its peak memory, which is read from usage below.
    wait4(child, &status, 0, &usage);
    std::remove(targets.c_str());
    // Only the last record matters, and it must be the end line; a run cut short has none and is
    // reported as an error.
    const auto end = output.rfind("{\"time\"");
    const std::string last = end == std::string::npos ? "" : output.substr(end);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        last.find("\"end\"") == std::string::npos) {
        std::printf("error=watch\n");
        return 1;
    }
    const double polls = Figure(last, "polls");
    const double failures = Figure(last, "failures");
    const int live = LivePrinters(plan);
    const double perSecond = live / Seconds(plan.interval);
    // Every poll due in the window is made (the row checks that from the counts).
    const double steadyPolls = perSecond * Seconds(steadyTo - steadyFrom);
    const double steadyCpu = cpuTo - cpuFrom;
    // Keeps the keys of Tally::Print, with 0 for the figures that are not measured from outside
    // the process.
    std::printf(
        "polls=%.0f failures=%.0f ok=%.0f expected=%.0f cpuPerPollUs=%.2f "
        "userPerPollUs=0 coreShare=%.4f p50First=0 p99First=0 p50Steady=0 p99Steady=0 fds=%zu "
        "rssKb=%ld worstGapMs=0\n",
        polls, failures, polls - failures, perSecond * static_cast<double>(duration),
        steadyPolls > 0 ? steadyCpu / steadyPolls * 1e6 : 0,
        steadyCpu / Seconds(steadyTo - steadyFrom), descriptors, usage.ru_maxrss);
    return 0;
}

} // namespace tp7xx::bench
