#pragma once
// The engine's result for one poll as the exporter keeps it: the record once the library's check
// accepts it (a reply that cannot be a status record is a failure, "invalid_record", never an
// idle printer), or its failure, counted under the reason its cause falls in.
#include "fleet/poll_result.h"
#include "tools/exporter/core/poll_outcome.h"

#include <string>

namespace tp7xx::exporter {

PollOutcome OutcomeOf(const quor::fleet::PollResult& result);

// A poll that gave no result by `finished`, from its start at `due`: the reason is the
// exporter's own (a probe's time-out), in the library's currency.
PollOutcome FailedOutcome(quor::native::ResultCode code, quor::native::Cause cause,
                          const std::string& message, quor::fleet::Clock::time_point due,
                          quor::fleet::Clock::time_point finished);

} // namespace tp7xx::exporter
