#pragma once
// Readiness of many sockets from one thread: epoll on Linux, WSAPoll on Windows. A socket is
// watched for what it is set to; set to nothing it is not watched at all, so a connection that
// waits on a timer is not reported again and again for a peer that has hung up meanwhile.
#include <cstdint>
#include <memory>
#include <vector>

namespace tp7xx::sim {

class SocketPoller {
public:
    enum Interest : unsigned { None = 0, Readable = 1, Writable = 2 };

    struct Event {
        std::uint64_t key = 0;
        bool readable = false; // also set for a hang-up or an error: the next call says which
        bool writable = false;
    };

    SocketPoller();
    ~SocketPoller();
    SocketPoller(const SocketPoller&) = delete;
    SocketPoller& operator=(const SocketPoller&) = delete;

    // Watches `handle` for `interest` (replacing what it was watched for) and reports it with
    // `key`; None stops watching it. A socket must be set to None before it is closed.
    void Set(std::intptr_t handle, unsigned interest, std::uint64_t key);
    // Waits at most `timeoutMs` for a watched socket to become ready; `events` gets one entry
    // per ready socket (none after the time-out).
    void Wait(std::vector<Event>& events, int timeoutMs);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace tp7xx::sim
