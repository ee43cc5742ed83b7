#pragma once
// The tool's fleets (watch, the exporter) raise their soft limit of open descriptors to the
// hard one at start, as servers do: a fleet of printers needs a socket each, and the lock files
// beside them, and the default soft limit (1024 on Debian) is reached long before anything else
// runs out. A command for one printer needs a handful and leaves the limit as it is.
#include <ostream>

namespace tp7xx::cli {

// Raises the limit; with `verbose` writes one line saying what the limit was and is. Refusal
// leaves the limit as it was and is said too.
void RaiseDescriptorLimit(std::ostream* verbose);

} // namespace tp7xx::cli
