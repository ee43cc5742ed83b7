#pragma once
// The fleet engine: the status of many printers, polled concurrently from one thread.
//
// Every network printer's exchange (connect, the status request 1B 41 00, the 32-byte reply,
// close) runs non-blocking on one event loop: epoll on Linux, WSAPoll on Windows. USB printers,
// which are few, and the blocking lookups (a queue's
// route from the spooler, a host name from the resolver) run on a small pool of threads, so the
// loop never waits for them. Each exchange keeps the rules of a single one:
// - the machine-wide printer access lock, tried without waiting; a printer held by another
//   program is tried again within 5000 ms of its due time and then reported busy, while the
//   others go on;
// - the connect bounded by 10000 ms, the reply complete within 10000 ms of the request's last
//   byte, the connection closed before the lock is given back;
// - the routes: a queue's port decides between USB and network, as for tp7xx_open_queue (or
//   the route the target names), a host text is a literal address or a name for the resolver,
//   a device path is a USB printer.
// At most MaxInFlight exchanges are open at once, and never more than the process's
// descriptor limit leaves room for: a poll that finds no descriptor free waits for one instead
// of failing, and says so only when none came within its connect bound.
//
// Threads. Run and PollRound run the loop on the calling thread, one at a time. Add, Remove,
// PollNow and Stop may be called from any thread, also while the loop runs (Stop also from a signal
// handler's thread on Windows, and a POSIX signal handler, since it only writes to a
// descriptor). Results are handed to the callback on the loop's thread, in the order they
// complete; the callback must not block, and may call Add, Remove, PollNow and Stop. An exception from the
// callback ends the loop (the exchanges in flight closed, their locks given back) and reaches the
// caller of Run or PollRound.
#include "fleet/poll_result.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace quor::fleet {

enum class TargetKind {
    // A print queue; its port decides the route (a USB port: its connected USB printer; any
    // other: the port's TCP/IP address), unless QueueRoute says otherwise.
    Queue,
    // "NAME", "IPv4" or "[IPv6]", each with an optional ":PORT" (9100 when none is given).
    Host,
    // A USB print interface by its path.
    Device,
};

enum class QueueRoute {
    ByPort,  // as tp7xx_open_queue: a USB port goes over USB, any other over the network
    Usb,     // the queue's connected USB printer (the host call's GetStatus without isNetworked)
    Network, // the queue's port's TCP/IP address (GetStatus with isNetworked)
};

struct Target {
    TargetKind kind = TargetKind::Host;
    std::wstring name;
    QueueRoute queueRoute = QueueRoute::ByPort;
    // Run polls the printer this often, at fixed times from its first poll; PollRound ignores it.
    std::chrono::milliseconds interval{1000};
};

// A target that names no printer (an empty name, a host text that is no address, a zero
// interval); nothing was added.
class InvalidTarget : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// Which event loop the network exchanges run on: each system has one (an io_uring loop was no
// cheaper than epoll at 100 to 4000 printers polled once a second, since due times spread over
// the second leave little to batch; README, Benchmarks).
enum class Backend {
    Automatic, // epoll (Linux), WSAPoll (Windows)
    Epoll,     // Linux only: the constructor raises std::runtime_error elsewhere
    WsaPoll,   // Windows only
};

struct FleetOptions {
    // Exchanges open at once; 0: as many as the descriptor limit leaves room for (up to 4096).
    std::size_t maxInFlight = 0;
    // Threads for USB exchanges and blocking lookups.
    std::size_t poolThreads = 4;
    Backend backend = Backend::Automatic;
};

using ResultCallback = std::function<void(const PollResult&)>;

class Fleet {
public:
    // Raises std::runtime_error when the event loop cannot be made (the chosen backend is
    // refused, no descriptor for the loop itself).
    explicit Fleet(FleetOptions options = {});
    // Waits for USB exchanges and lookups still running on the pool (each bounded by its own
    // time-outs); network exchanges are closed and their locks given back.
    ~Fleet();
    Fleet(const Fleet&) = delete;
    Fleet& operator=(const Fleet&) = delete;

    // Adds a printer; it is first polled by the next round, or at once by a running Run. Raises
    // InvalidTarget. Ids start at 1 and are never reused within a fleet.
    TargetId Add(const Target& target);
    // A removed printer is not polled again; an exchange in flight ends without a result. False
    // for an id the fleet does not have.
    bool Remove(TargetId id);
    // During a Run, polls the printer as soon as it can, unless a poll of it is in flight or
    // waiting (for its lock, its route, room among the exchanges): then nothing new is started and
    // that poll's result answers. The result reaches the Run's callback like any other; the
    // printer's regular times stay as they were (a regular time that falls within this poll is
    // answered by it). Asked before a Run, the printer is polled when the Run starts; a PollRound
    // polls every printer anyway and drops the request. False for an id the fleet does not have
    // (never given out, or removed).
    bool PollNow(TargetId id);
    std::size_t Size() const;

    // Polls every printer once, concurrently, and returns when each has its result or when
    // timeLimit has passed: a printer not done by then gets ResultCode::Timeout. Printers added
    // while the round runs wait for the next one.
    void PollRound(std::chrono::milliseconds timeLimit, const ResultCallback& onResult);
    // Polls every printer at its interval until Stop. A poll that takes longer than the interval
    // (a silent printer waits out its reply bound) is followed by the next one at its next
    // regular time; no other printer waits for it. A result reaches the callback just before its
    // connection closes and its lock is given back (a PollRound's after both), so a single call
    // to the printer that another thread makes on hearing of it waits those microseconds for the
    // lock.
    void Run(const ResultCallback& onResult);
    // Ends a Run (or a PollRound) soon: exchanges in flight are closed without a result. A Stop
    // before Run starts ends that Run at once.
    void Stop() noexcept;

    // "epoll", "WSAPoll".
    const char* BackendName() const;
    // The bound on exchanges in flight that the last Run or PollRound started with.
    std::size_t InFlightBound() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl;
};

} // namespace quor::fleet
