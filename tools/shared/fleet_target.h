#pragma once
// A printer of the tool's (a queue, --host or --device) as the fleet engine takes it, so that
// watch and the exporter reach each printer by the route `status` takes, and the engine's result
// as `status` judges it.
#include "fleet/fleet.h"
#include "route/failure.h"
#include "tools/shared/printer_target.h"

#include <chrono>
#include <optional>

namespace tp7xx::cli {

// A queue goes to its USB printer, or with `network` to its port's TCP/IP address.
quor::fleet::Target FleetTargetOf(const Target& target, bool network,
                                  std::chrono::milliseconds interval);

// Why a poll gave no usable record: the engine's reason, or NotAStatusRecord for a record that
// came whole but cannot be the printer's (the engine hands it on as it came; `status` refuses
// it). None for a record the check accepts.
std::optional<quor::native::Failure> FailureOfPoll(const quor::fleet::PollResult& result);

} // namespace tp7xx::cli
