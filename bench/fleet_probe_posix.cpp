// One run of the fleet benchmark, in a process of its own (`tp7xx-bench fleet-run POLLER N
// SECONDS SILENT_EVERY SOFT_LIMIT`): N printers of the responder process, each due once a
// second at times spread evenly over the second, polled for SECONDS by
//   engine-epoll  the fleet engine on its loop,
//   floor         an epoll poller of bare system calls (below),
//   capi          8 threads of blocking tp7xx_read_status calls,
// and one line of figures on standard output: polls, failures, CPU per poll and share of a core
// after the first second, due-to-reply p50/p99 in the first second and after, descriptors and
// resident memory at the end, and for the live printers whether each kept its interval.
#include "bench/fleet_bench.h"
#include "bench/loopback.h"

#include "common/descriptor_limit.h"
#include "fleet/fleet.h"
#include "native/export/tp7xx.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <netinet/in.h>
#include <string>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tp7xx::bench {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds Interval{1000};
constexpr int CapiThreads = 8;

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The peak, which the system keeps without a descriptor to read it with (a run that exhausted
// its descriptors could open no /proc file).
long ResidentKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double Percentile(std::vector<double> values, double share)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1));
    return values[at];
}

// What every poller records; thread-safe for the C API's threads.
class Tally {
public:
    Tally(int printers, Clock::time_point start) : start(start), last(printers), gaps(printers) {}

    void Poll(int printer, Clock::time_point due, Clock::time_point done, bool ok)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        ++polls;
        if (!ok) {
            ++failures;
            return;
        }
        const double latency = std::chrono::duration<double, std::milli>(done - due).count();
        (due - start < Interval ? first : steady).push_back(latency);
        auto& previous = last[static_cast<std::size_t>(printer)];
        if (previous != Clock::time_point{}) {
            gaps[static_cast<std::size_t>(printer)] =
                std::max(gaps[static_cast<std::size_t>(printer)],
                         std::chrono::duration<double, std::milli>(done - previous).count());
        }
        previous = done;
        ++okPolls;
    }

    void Print(int printers, int silentEvery, double seconds, double steadyCpu,
               double steadyWall) const
    {
        int live = 0;
        double worstGap = 0;
        for (int i = 0; i < printers; ++i) {
            if (!IsSilent(i, silentEvery)) {
                ++live;
                worstGap = std::max(worstGap, gaps[static_cast<std::size_t>(i)]);
            }
        }
        const auto steadyPolls = static_cast<double>(steady.size());
        const quor::common::DescriptorUse use = quor::common::CurrentDescriptorUse();
        std::printf("polls=%llu failures=%llu ok=%llu expected=%.0f cpuPerPollUs=%.2f "
                    "coreShare=%.4f p50First=%.3f p99First=%.3f p50Steady=%.3f p99Steady=%.3f "
                    "fds=%llu rssKb=%ld worstGapMs=%.1f\n",
                    static_cast<unsigned long long>(polls),
                    static_cast<unsigned long long>(failures),
                    static_cast<unsigned long long>(okPolls), live * seconds,
                    steadyPolls > 0 ? steadyCpu / steadyPolls * 1e6 : 0,
                    steadyWall > 0 ? steadyCpu / steadyWall : 0, Percentile(first, 0.5),
                    Percentile(first, 0.99), Percentile(steady, 0.5), Percentile(steady, 0.99),
                    static_cast<unsigned long long>(use.open), ResidentKilobytes(), worstGap);
    }

private:
    Clock::time_point start;
    std::mutex mutex;
    std::uint64_t polls = 0;
    std::uint64_t failures = 0;
    std::uint64_t okPolls = 0;
    std::vector<double> first;
    std::vector<double> steady;
    std::vector<Clock::time_point> last;
    std::vector<double> gaps;
};

// The due time of printer i's k'th poll: the printers' first polls spread over one interval,
// as the engine spreads them.
Clock::time_point Due(Clock::time_point start, int printer, int printers, std::int64_t k)
{
    return start + Interval * k + Interval * printer / printers;
}

// The floor: one epoll instance, edge-triggered for both directions, bare calls only: socket,
// connect, epoll_ctl, send, recv, close for each exchange, the waits shared.
void Floor(int printers, Clock::time_point start, Clock::time_point end, Tally& tally)
{
    struct Exchange {
        int fd = -1;
        int printer = 0;
        Clock::time_point due;
        bool sent = false;
        int received = 0;
        std::uint8_t reply[RecordLength];
    };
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
        close(exchange.fd);
        exchange.fd = -1;
        tally.Poll(exchange.printer, exchange.due, Clock::now(), ok);
    };
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (now >= end) {
            break;
        }
        for (;;) {
            const int printer = static_cast<int>(next % printers);
            const Clock::time_point due = Due(start, printer, printers, next / printers);
            if (due > now) {
                break;
            }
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
            event.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;
            event.data.ptr = &exchange;
            epoll_ctl(epoll, EPOLL_CTL_ADD, exchange.fd, &event);
        }
        const int printer = static_cast<int>(next % printers);
        const auto wait = std::chrono::ceil<milliseconds>(
            Due(start, printer, printers, next / printers) - Clock::now());
        const int count = epoll_wait(epoll, events, 256,
                                     static_cast<int>(std::max<std::int64_t>(wait.count(), 0)));
        for (int i = 0; i < count; ++i) {
            auto& exchange = *static_cast<Exchange*>(events[i].data.ptr);
            if (exchange.fd < 0) {
                continue;
            }
            if ((events[i].events & (EPOLLERR | EPOLLHUP)) != 0 && !exchange.sent) {
                finish(exchange, false);
                continue;
            }
            if (!exchange.sent && (events[i].events & EPOLLOUT) != 0) {
                exchange.sent = send(exchange.fd, request, sizeof request, MSG_NOSIGNAL) == 3;
                if (!exchange.sent) {
                    finish(exchange, false);
                }
                continue;
            }
            if ((events[i].events & (EPOLLIN | EPOLLRDHUP)) != 0) {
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
    for (auto& exchange : exchanges) {
        if (exchange.fd >= 0) {
            close(exchange.fd);
        }
    }
    close(epoll);
}

void Engine(quor::fleet::Backend backend, int printers, Clock::time_point end, Tally& tally,
            std::vector<int>& numberOf)
{
    quor::fleet::FleetOptions options;
    options.backend = backend;
    quor::fleet::Fleet fleet(options);
    for (int i = 0; i < printers; ++i) {
        quor::fleet::Target target;
        target.kind = quor::fleet::TargetKind::Host;
        const std::string address = FleetAddress(i);
        target.name.assign(address.begin(), address.end());
        target.interval = Interval;
        const auto id = fleet.Add(target);
        numberOf.resize(static_cast<std::size_t>(id) + 1);
        numberOf[static_cast<std::size_t>(id)] = i;
    }
    std::thread stopper([&] {
        std::this_thread::sleep_until(end);
        fleet.Stop();
    });
    fleet.Run([&](const quor::fleet::PollResult& result) {
        const int printer = numberOf[static_cast<std::size_t>(result.target)];
        tally.Poll(printer, result.due, result.finished,
                   result.Ok() && NamesPrinter(result.record.data(), printer));
    });
    stopper.join();
}

// 8 threads, each with its share of the printers in due order, one blocking call per poll.
void Capi(int printers, Clock::time_point start, Clock::time_point end, Tally& tally)
{
    std::vector<tp7xx_printer*> handles(static_cast<std::size_t>(printers), nullptr);
    for (int i = 0; i < printers; ++i) {
        tp7xx_open_host(FleetAddress(i).c_str(), &handles[static_cast<std::size_t>(i)]);
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < CapiThreads; ++t) {
        threads.emplace_back([&, t] {
            for (std::int64_t k = 0;; ++k) {
                for (int i = t; i < printers; i += CapiThreads) {
                    const Clock::time_point due = Due(start, i, printers, k);
                    if (due >= end) {
                        return;
                    }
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

} // namespace

int RunFleetProbe(const std::vector<std::string>& arguments)
{
    if (arguments.size() != 5) {
        std::fprintf(stderr,
                     "usage: tp7xx-bench fleet-run POLLER N SECONDS SILENT_EVERY SOFT_LIMIT\n");
        return 2;
    }
    const std::string poller = arguments[0];
    const int printers = std::stoi(arguments[1]);
    const double seconds = std::stod(arguments[2]);
    const int silentEvery = std::stoi(arguments[3]);
    const long softLimit = std::stol(arguments[4]);
    if (softLimit > 0) {
        rlimit limit{};
        getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = static_cast<rlim_t>(softLimit);
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    const Clock::time_point start = Clock::now() + milliseconds(20);
    const Clock::time_point end =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    Tally tally(printers, start);
    // The CPU after the first second, sampled by a thread that only sleeps.
    double cpuAtOne = 0;
    double cpuAtEnd = 0;
    std::thread sampler([&] {
        std::this_thread::sleep_until(start + Interval);
        cpuAtOne = CpuSeconds();
        std::this_thread::sleep_until(end);
        cpuAtEnd = CpuSeconds();
    });
    std::vector<int> numberOf;
    try {
        if (poller == "floor") {
            Floor(printers, start, end, tally);
        } else if (poller == "capi") {
            Capi(printers, start, end, tally);
        } else {
            if (poller != "engine-epoll") {
                throw std::runtime_error("no poller " + poller);
            }
            std::this_thread::sleep_until(start);
            Engine(quor::fleet::Backend::Epoll, printers, end, tally, numberOf);
        }
    } catch (const std::exception& error) {
        sampler.join();
        std::printf("error=%s\n", error.what());
        return 1;
    }
    sampler.join();
    const double steadyWall = std::chrono::duration<double>(end - start - Interval).count();
    tally.Print(printers, silentEvery, seconds, cpuAtEnd - cpuAtOne, steadyWall);
    return 0;
}

} // namespace tp7xx::bench
