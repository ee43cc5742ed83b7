// `tp7xx-bench fleet-serve N SILENT_EVERY`: thousands of printers in one process of their own,
// so that the poller's CPU time is its own. Printer i (0-based) listens on port 9100 of
// FleetAddress(i); every SILENT_EVERY'th (0: none) accepts and never answers. A few threads,
// each an epoll loop over its share of the listeners: accept, read the 3-byte request, answer
// 32 bytes naming the printer, close. Bare system calls only, like every far end of bench/.
// Writes "ready" on standard output once every listener listens, and serves until killed.
#include "bench/fleet_bench.h"
#include "bench/loopback.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <csignal>
#include <stdexcept>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tp7xx::bench {
namespace {

constexpr int ServingThreads = 4;

struct Listener {
    int fd = -1;
    int number = 0;
    bool silent = false;
};

// A connection's state: how much of the request came; the listener it came to.
struct Connection {
    int fd = -1;
    const Listener* listener = nullptr;
    int received = 0;
};

int Listen(const std::string& address)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in record{};
    record.sin_family = AF_INET;
    record.sin_port = htons(PrinterPort);
    inet_pton(AF_INET, address.c_str(), &record.sin_addr);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&record), sizeof record) != 0 ||
        listen(fd, 256) != 0) {
        std::fprintf(stderr, "fleet-serve: cannot listen on %s: %s\n", address.c_str(),
                     std::strerror(errno));
        _exit(1);
    }
    return fd;
}

void Serve(std::vector<Listener*> listeners)
{
    const int epoll = epoll_create1(EPOLL_CLOEXEC);
    for (Listener* listener : listeners) {
        epoll_event event{};
        event.events = EPOLLIN;
        // Listeners are told apart from connections by the low bit.
        event.data.u64 = reinterpret_cast<std::uint64_t>(listener) | 1;
        epoll_ctl(epoll, EPOLL_CTL_ADD, listener->fd, &event);
    }
    epoll_event events[256];
    for (;;) {
        const int count = epoll_wait(epoll, events, 256, -1);
        for (int i = 0; i < count; ++i) {
            const std::uint64_t mark = events[i].data.u64;
            if ((mark & 1) != 0) {
                const auto* listener = reinterpret_cast<const Listener*>(mark & ~std::uint64_t{1});
                for (;;) {
                    const int fd =
                        accept4(listener->fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                    if (fd < 0) {
                        break;
                    }
                    auto* connection = new Connection{fd, listener, 0};
                    epoll_event event{};
                    event.events = EPOLLIN | EPOLLRDHUP;
                    event.data.u64 = reinterpret_cast<std::uint64_t>(connection);
                    epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &event);
                }
                continue;
            }
            auto* connection = reinterpret_cast<Connection*>(mark);
            std::uint8_t request[16];
            const ssize_t got = recv(connection->fd, request, sizeof request, 0);
            if (got > 0) {
                connection->received += static_cast<int>(got);
            }
            const bool gone = got == 0 || (got < 0 && errno != EAGAIN);
            if (!gone && connection->received < 3) {
                continue;
            }
            if (!gone && connection->listener->silent) {
                continue; // keeps the connection open, answers nothing
            }
            if (!gone) {
                const Record record = NamedRecord(connection->listener->number);
                send(connection->fd, record.data(), record.size(), MSG_NOSIGNAL);
            }
            close(connection->fd);
            delete connection;
        }
    }
}

} // namespace

std::string FleetAddress(int index)
{
    // 127.1.0.1 onwards: clear of the tests' and the other benchmarks' 127.0.0.N.
    const int n = index + 1;
    return "127.1." + std::to_string(n / 250) + "." + std::to_string(n % 250 + 1);
}

const std::string& BenchProgram()
{
    static const std::string path = [] {
        char buffer[4096];
        const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
        return std::string(buffer, length > 0 ? static_cast<std::size_t>(length) : 0);
    }();
    return path;
}

ResponderProcess::ResponderProcess(int printers, int silentEvery)
{
    int out[2];
    if (pipe(out) != 0) {
        throw std::runtime_error("no pipe for the responders");
    }
    pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        const std::string count = std::to_string(printers);
        const std::string silent = std::to_string(silentEvery);
        execl(BenchProgram().c_str(), BenchProgram().c_str(), "fleet-serve", count.c_str(),
              silent.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    char ready[16] = {};
    const ssize_t got = read(out[0], ready, sizeof ready - 1);
    close(out[0]);
    if (got <= 0 || std::string(ready).rfind("ready", 0) != 0) {
        Stop();
        throw std::runtime_error("the fleet's responders did not start");
    }
}

ResponderProcess::~ResponderProcess() { Stop(); }

void ResponderProcess::Stop()
{
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
}

int RunFleetResponders(const std::vector<std::string>& arguments)
{
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: tp7xx-bench fleet-serve N SILENT_EVERY\n");
        return 2;
    }
    const int printers = std::stoi(arguments[0]);
    const int silentEvery = std::stoi(arguments[1]);
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
    std::vector<Listener> listeners(static_cast<std::size_t>(printers));
    for (int i = 0; i < printers; ++i) {
        listeners[i].fd = Listen(FleetAddress(i));
        listeners[i].number = i;
        listeners[i].silent = IsSilent(i, silentEvery);
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < ServingThreads; ++t) {
        std::vector<Listener*> share;
        for (int i = t; i < printers; i += ServingThreads) {
            share.push_back(&listeners[static_cast<std::size_t>(i)]);
        }
        threads.emplace_back(Serve, share);
    }
    std::printf("ready\n");
    std::fflush(stdout);
    for (auto& thread : threads) {
        thread.join();
    }
    return 0;
}

} // namespace tp7xx::bench
