#pragma once
// Ctrl-C for the commands that run long (watch, a firmware update of several blocks). A request
// is only counted here; each command decides where it may stop: watch between two polls, a
// firmware update between two blocks, since a block's header and its data belong together.
#include <atomic>
#include <chrono>
#include <string>

namespace tp7xx::cli {

class Interruption {
public:
    Interruption() = default;
    Interruption(const Interruption&) = delete;
    Interruption& operator=(const Interruption&) = delete;

    // Safe from a signal handler and from another thread. `cause` names what asked ("SIGTERM",
    // "Ctrl-C"), a text that lives for the program; the first request's cause is kept.
    void Request(const char* cause = "Ctrl-C")
    {
        const char* none = nullptr;
        firstCause.compare_exchange_strong(none, cause);
        requests.fetch_add(1);
    }
    int Requests() const { return requests.load(); }
    bool Requested() const { return Requests() > 0; }
    // What asked first; null before any request.
    const char* Cause() const { return firstCause.load(); }

private:
    std::atomic<int> requests{0};
    std::atomic<const char*> firstCause{nullptr};
};

// Time as the long-running commands see it, so that tests can run an interval without waiting.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::chrono::system_clock::time_point Now() = 0;
    // Waits up to `duration`; returns early, false, when an interruption is requested.
    virtual bool Wait(std::chrono::milliseconds duration, const Interruption& interruption) = 0;
};

// The real clock: the wait looks at the interruption every few milliseconds.
class SystemClock : public Clock {
public:
    std::chrono::system_clock::time_point Now() override;
    bool Wait(std::chrono::milliseconds duration, const Interruption& interruption) override;
};

// While it lives, Ctrl-C (SIGINT, and SIGTERM on POSIX; the console's Ctrl-C and Ctrl-Break on
// Windows) is counted in `interruption` instead of ending the process. The first request writes
// the first words to standard error, so the person knows the request was heard. From the second
// request on, when the last words are not empty, the handler writes them and ends the process at
// once with exit status 1: the person asked twice and must not be kept waiting.
class ScopedInterruptHandler {
public:
    explicit ScopedInterruptHandler(Interruption& interruption);
    ~ScopedInterruptHandler();
    ScopedInterruptHandler(const ScopedInterruptHandler&) = delete;
    ScopedInterruptHandler& operator=(const ScopedInterruptHandler&) = delete;

    // What the first Ctrl-C says, and what the second says before it ends the process (empty:
    // it is only counted). Commands update them as they go, e.g. before each block.
    static void SetWords(const std::string& first, const std::string& last);
};

} // namespace tp7xx::cli
