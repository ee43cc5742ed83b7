#pragma once
// tp7xx watch: polls several printers at an interval and writes one line whenever a printer's
// state changes: the time, the printer, its state and what changed. The state is what the status
// record's texts say (print state, cutter, error, media, power); its counters are left out, so a
// line means something a person would notice. A printer that gives no record is in the state
// "no answer", with the reason.
#include "tools/cli/commands.h"

#include <string>
#include <vector>

namespace tp7xx::cli {

struct WatchOptions {
    std::vector<std::string> hosts;
    std::vector<std::string> devices;
    bool network = false; // queues over their TCP/IP port
    std::string intervalMs = "2000";
    std::string count;       // polls of every printer; empty: no bound
    std::string durationSec; // empty: no bound
};

// Ends with exit status 0 when the count or the duration is reached or Ctrl-C stops it, after a
// final line.
int Watch(Context& context, const std::vector<std::string>& queues, const WatchOptions& options);

} // namespace tp7xx::cli
