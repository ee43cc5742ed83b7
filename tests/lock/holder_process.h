#pragma once
// Runs tests/lock/lock_holder as a separate process and reads what it says.
#include <chrono>
#include <cstdint>
#include <string>

namespace tp7xx::test {

class HolderProcess {
public:
    // Starts a holder that takes the lock for queueName (waiting up to waitMs) and keeps it for
    // holdMs.
    HolderProcess(const std::wstring& queueName, std::uint32_t holdMs, std::uint32_t waitMs = 5000);
    // Kills a holder that still runs and waits for it.
    ~HolderProcess();
    HolderProcess(const HolderProcess&) = delete;
    HolderProcess& operator=(const HolderProcess&) = delete;

    // The holder's next output line ("locked" or "failed"), or "" when it said nothing in time.
    std::string ReadLine(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Ends the holder at once, without running its destructors (SIGKILL, TerminateProcess).
    void Kill();
    // Waits for the holder to end and returns its exit code.
    int Wait();

private:
    bool ReadChar(char& c, std::chrono::steady_clock::time_point deadline);

    std::intptr_t process = -1; // pid, or process HANDLE
    std::intptr_t output = -1;  // read end of the holder's standard output
    bool ended = false;
};

// The holder's command-line form of a queue name.
std::string HexOfUtf8(const std::wstring& text);

} // namespace tp7xx::test
