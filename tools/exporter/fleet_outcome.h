#pragma once
// The engine's result for one poll as the exporter keeps it: the record once the library's check
// accepts it (a reply that cannot be a status record is a failure, "invalid_record", never an idle
// printer), or the reason in the exporter's few labels, with the text and the advice the tool
// gives for the same fault.
#include "fleet/poll_result.h"
#include "tools/cli/targets.h"
#include "tools/exporter/poll_outcome.h"

namespace tp7xx::exporter {

// `target` is the printer the result is for. The engine's result says "cannot connect" for a USB
// print interface that could not be opened; such a device is looked at once more (without
// opening it on Linux), so that a missing device and one the exporter may not open count as
// "not_found" and "access_denied", as a single status call tells them.
PollOutcome OutcomeOf(const quor::fleet::PollResult& result, const cli::Target& target);

} // namespace tp7xx::exporter
