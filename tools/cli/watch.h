#pragma once
// tp7xx watch: polls printers at an interval and writes one line whenever a printer's state
// changes: the time, the printer, its state and what changed (from its last known state). The
// state is what the status record's texts say (print state, cutter, error, media, power); its
// counters are left out, so a line means something a person would notice. A printer that gives
// no record is in the state "no answer", with the reason.
//
// The printers are polled by the fleet engine, concurrently: every printer keeps its interval,
// and one that never answers delays no other. The end (a count, a duration, a signal) writes a
// summary: polls, polls without a record by reason, the slowest printers.
#include "tools/cli/commands.h"

#include <string>
#include <vector>

namespace tp7xx::cli {

struct WatchOptions {
    std::vector<std::string> hosts;
    std::vector<std::string> devices;
    std::string targetsFile; // a targets file (see target_file.h); empty: none
    bool network = false;    // queues over their TCP/IP port
    std::string intervalMs = "2000";
    std::string count;       // polls of every printer; empty: no bound
    std::string durationSec; // empty: no bound
};

// Ends with exit status 0 when the count or the duration is reached or a signal (Ctrl-C,
// SIGTERM) stops it, after the summary. An interval below 100 ms is wrong usage (exit 2).
int Watch(Context& context, const std::vector<std::string>& queues, const WatchOptions& options);

} // namespace tp7xx::cli
