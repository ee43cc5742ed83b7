#pragma once
// The print queues the system's spooler (CUPS on Linux) lists. A queue's own route is the
// library's (route/queue_route.h), which every command takes.
#include <string>
#include <vector>

namespace tp7xx::cli {

// The names of every print queue the system's spooler lists, in its order. Raises FailureError
// (SpoolerUnavailable, with the spooler's own error) when it cannot be asked.
std::vector<std::string> ListQueueNames();

} // namespace tp7xx::cli
