#pragma once
// A CUPS scheduler of the tests' own, so Linux tests meet the real spooler without touching the
// machine's: cupsd with its ServerRoot, state, cache, spool and log folders in a temporary
// folder, listening only on a socket there. While it runs, CUPS_SERVER points at that socket for
// this process and every process it starts; the library, lpadmin and lpstat all find it so.
// Queues are made with lpadmin, as an administrator makes them. Linux only.
//
// cupsd runs as a child that dies with the thread that started it, and its output goes nowhere:
// a test that crashes leaves no scheduler behind holding the test runner's pipes.
#include <cstddef>
#include <string>

namespace tp7xx::test {

class PrivateCupsd {
public:
    // Starts the scheduler and waits until it accepts connections. Throws std::runtime_error
    // (with the scheduler's error log) when it does not come up.
    PrivateCupsd();
    // Stops the scheduler, restores CUPS_SERVER and removes the temporary folder.
    ~PrivateCupsd();
    PrivateCupsd(const PrivateCupsd&) = delete;
    PrivateCupsd& operator=(const PrivateCupsd&) = delete;

    const std::string& SocketPath() const { return socketPath; }

    // lpadmin -p NAME -E -v DEVICE_URI -m raw. Throws std::runtime_error with lpadmin's output
    // when it fails.
    void AddQueue(const std::string& name, const std::string& deviceUri);
    // lpadmin -x NAME.
    void RemoveQueue(const std::string& name);

    // How many requests of this IPP operation (e.g. "CUPS-Get-Printers") the scheduler has
    // answered so far, from its access log.
    std::size_t RequestCount(const std::string& operation) const;

private:
    void WaitUntilListening();
    void Stop();

    std::string folder;
    std::string socketPath;
    int pid = -1;
    bool hadServer = false;
    std::string previousServer;
};

// One scheduler for the whole test program, started before its first test (a program that links
// this starts it on the main thread) and stopped when the program ends.
PrivateCupsd& SharedCupsd();

// A queue of the shared scheduler for as long as the object lives.
class ScopedCupsQueue {
public:
    ScopedCupsQueue(std::string name, const std::string& deviceUri);
    ~ScopedCupsQueue();
    ScopedCupsQueue(const ScopedCupsQueue&) = delete;
    ScopedCupsQueue& operator=(const ScopedCupsQueue&) = delete;

    const std::string& Name() const { return name; }
    std::wstring WideName() const;

private:
    std::string name;
};

// Sets an environment variable for as long as the object lives (the tests' threads do not read
// the environment meanwhile).
class ScopedEnvironmentVariable {
public:
    ScopedEnvironmentVariable(std::string name, const std::string& value);
    ~ScopedEnvironmentVariable();
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

private:
    std::string name;
    bool hadValue = false;
    std::string previous;
};

} // namespace tp7xx::test
