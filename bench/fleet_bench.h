#pragma once
// The fleet engine's benchmark: its far end (many printers in a process of their own) and its
// runs (each in a fresh process, so that each starts with the lock table and the descriptor
// limit a new host has).
#include <sys/types.h>

#include <string>
#include <vector>

namespace tp7xx::bench {

// This program, by its path: a shell that popen starts has a /proc/self/exe of its own.
const std::string& BenchProgram();

// The responders (`fleet-serve`) in a process of their own, every listener listening once the
// object is made, for as long as it lives. std::runtime_error when they do not start.
class ResponderProcess {
public:
    ResponderProcess(int printers, int silentEvery);
    ~ResponderProcess();
    ResponderProcess(const ResponderProcess&) = delete;
    ResponderProcess& operator=(const ResponderProcess&) = delete;

private:
    void Stop();
    pid_t pid = -1;
};

// The address of the index'th printer (0-based) of the fleet benchmark: 127.1.0.2 onwards.
std::string FleetAddress(int index);
// Every silentEvery'th printer never answers (0: none does).
inline bool IsSilent(int index, int silentEvery)
{
    return silentEvery > 0 && index % silentEvery == silentEvery / 2;
}

// `fleet-serve N SILENT_EVERY`
int RunFleetResponders(const std::vector<std::string>& arguments);
// `fleet-run POLLER N SECONDS SILENT_EVERY SOFT_LIMIT`: one run, its figures on one line.
int RunFleetProbe(const std::vector<std::string>& arguments);

} // namespace tp7xx::bench
