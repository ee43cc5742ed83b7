#pragma once
// Runs tests/lock/lock_holder as a separate process and reads what it says.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace tp7xx::test {

// Several rounds of taking the lock, checked against a record file (see lock_holder.cpp).
struct HolderRounds {
    int rounds;
    std::string recordPath; // an existing file of 8 zero bytes, shared by the holders of a test
    std::uint64_t id;       // not 0, different for each holder
    std::uint32_t firstWaitMs;
};

// Who holds: a caller of this library, or (Windows) a program of another make that knows only
// the lock's event and opens it asking for full access, or makes it first (see event_peer.h).
enum class HolderKind { Library, EventPeerOpening, EventPeerCreating };

class HolderProcess {
public:
    // Starts a holder that takes the lock for queueName (waiting up to waitMs) and keeps it for
    // holdMs.
    HolderProcess(const std::wstring& queueName, std::uint32_t holdMs, std::uint32_t waitMs = 5000,
                  HolderKind kind = HolderKind::Library);
    // Starts a holder that takes it rounds.rounds times, holding it holdMs each time.
    HolderProcess(const std::wstring& queueName, std::uint32_t holdMs, std::uint32_t waitMs,
                  const HolderRounds& rounds, HolderKind kind = HolderKind::Library);
    // Kills a holder that still runs and waits for it.
    ~HolderProcess();
    HolderProcess(const HolderProcess&) = delete;
    HolderProcess& operator=(const HolderProcess&) = delete;

    // True once the holder has said "ready": it is about to ask for the lock.
    bool WaitReady(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // The holder's next output line after "ready" ("locked", "failed", "done ..."), or "" when it
    // said nothing in time; a line cut short by the time-out is finished by the next call.
    std::string ReadLine(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Ends the holder at once, without running its destructors (SIGKILL, TerminateProcess).
    void Kill();
    // Stops the holder where it is, and lets it go on (SIGSTOP and SIGCONT; on Windows its
    // thread suspended and resumed).
    void Stop();
    void Resume();
    // Waits for the holder to end and returns its exit code.
    int Wait();

private:
    // Starts lock_holder with these arguments.
    void Start(const std::vector<std::string>& arguments);
    bool ReadChar(char& c, std::chrono::steady_clock::time_point deadline);
    std::string ReadAnyLine(std::chrono::milliseconds timeout);

    std::intptr_t process = -1; // pid, or process HANDLE
    std::intptr_t thread = -1;  // its main thread's HANDLE (Windows)
    std::intptr_t output = -1;  // read end of the holder's standard output
    bool ended = false;
    bool ready = false;
    std::string pending;
};

// The holder's command-line form of a queue name.
std::string HexOfUtf8(const std::wstring& text);

} // namespace tp7xx::test
