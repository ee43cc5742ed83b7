#pragma once
// A long-running poller keeps a socket per poll in flight and the lock's files per printer, so a
// fleet of a few hundred printers passes the soft descriptor limit most sessions and services
// start with (1024). Servers raise it to the hard limit at start; so does the exporter.
#include <string>

namespace tp7xx::exporter {

// Raises the soft limit on open descriptors to the hard one. Says what it did, for --verbose:
// empty when there is nothing to raise (or no such limit on this system).
std::string RaiseDescriptorLimit();

} // namespace tp7xx::exporter
