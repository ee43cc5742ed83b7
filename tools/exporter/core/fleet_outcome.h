#pragma once
// The engine's result for one poll as the exporter keeps it: the record once the library's check
// accepts it (a reply that cannot be a status record is a failure, "invalid_record", never an idle
// printer), or the reason in the exporter's few labels, counted by the result's cause, with the
// text and the advice the tool gives for the same fault.
#include "fleet/poll_result.h"
#include "tools/exporter/core/poll_outcome.h"

namespace tp7xx::exporter {

PollOutcome OutcomeOf(const quor::fleet::PollResult& result);

} // namespace tp7xx::exporter
