#pragma once
// The fleet engine's benchmark: its far end (many printers in a process of their own) and its
// runs (each in a fresh process, so that each starts with the lock table and the descriptor
// limit a new host has).
#include <string>
#include <vector>

namespace tp7xx::bench {

// The address of the index'th printer (0-based) of the fleet benchmark: 127.1.0.2 onwards.
std::string FleetAddress(int index);
// Whether the index'th of `printers` is one of the `silent` that never answer, spread evenly
// among the others (0: none is).
inline bool IsSilent(int index, int printers, int silent)
{
    const auto share = [&](int i) {
        return static_cast<long long>(i) * silent / (printers > 0 ? printers : 1);
    };
    return silent > 0 && share(index) != share(index + 1);
}

// `fleet-serve N SILENT`
int RunFleetResponders(const std::vector<std::string>& arguments);
// `fleet-run POLLER N SECONDS SILENT SOFT_LIMIT [INTERVAL_MS]`: one run, its figures on one line.
int RunFleetProbe(const std::vector<std::string>& arguments);

} // namespace tp7xx::bench
