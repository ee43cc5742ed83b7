#pragma once
// One status poll of one printer, the way the tool reads a status (a queue through the library's
// route, --host and --device directly), with the record checked before anyone is shown it.
#include "tools/cli/commands.h"
#include "tools/exporter/poll_outcome.h"

namespace tp7xx::exporter {

// Never raises; blocks for as long as the exchange takes, which the library bounds. `context`
// gives the system's USB enumeration; it is not written to, so threads may share it. The
// calling thread's error lines must go to a ThreadErrorLog.
PollOutcome PollStatus(const cli::Context& context, const cli::Target& target, bool network);

} // namespace tp7xx::exporter
