#pragma once
// A printer of the tool's (a queue, --host or --device) as the fleet engine takes it, so that
// watch and the exporter reach each printer by the route `status` takes.
#include "fleet/fleet.h"
#include "tools/cli/targets.h"

#include <chrono>

namespace tp7xx::cli {

// A queue goes to its USB printer, or with `network` to its port's TCP/IP address.
quor::fleet::TargetSpec FleetSpecOf(const Target& target, bool network,
                                    std::chrono::milliseconds interval);

} // namespace tp7xx::cli
