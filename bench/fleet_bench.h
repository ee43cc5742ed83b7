#pragma once
// The fleet engine's benchmark: its far end (many printers in a process of their own) and its
// runs (each in a fresh process, so that each starts with the lock table and the descriptor
// limit a new host has).
#include <string>
#include <vector>

namespace tp7xx::bench {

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
