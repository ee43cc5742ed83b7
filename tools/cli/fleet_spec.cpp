/*
 * Translates a command-line printer into the fleet engine's spec, and a poll's result back into a
 * failure or nothing. The two functions share no state.
 */
#include "tools/cli/fleet_spec.h"

#include "tools/cli/wide_text.h"

#include <vector>

namespace tp7xx::cli {

quor::fleet::TargetSpec FleetSpecOf(const Target& target, bool network,
                                    std::chrono::milliseconds interval)
{
    quor::fleet::TargetSpec spec;
    spec.interval = interval;
    // The first filled field wins, host before device; a target with neither is taken as a queue,
    // and only then does `network` matter.
    if (!target.host.empty()) {
        spec.kind = quor::fleet::TargetKind::Host;
        spec.name = Wide(target.host);
    } else if (!target.device.empty()) {
        spec.kind = quor::fleet::TargetKind::Device;
        spec.name = Wide(target.device);
    } else {
        spec.kind = quor::fleet::TargetKind::Queue;
        spec.name = Wide(target.queue);
        spec.queueRoute = network ? quor::fleet::QueueRoute::Network : quor::fleet::QueueRoute::Usb;
    }
    return spec;
}

// A failed poll keeps the engine's own reason; the record is examined only after a poll that
// succeeded.
std::optional<quor::native::Failure> FailureOfPoll(const quor::fleet::PollResult& result)
{
    if (!result.Ok()) {
        return result.Reason();
    }
    const std::wstring problem = quor::native::StatusRecordProblem(
        std::vector<std::uint8_t>(result.record.begin(), result.record.end()));
    // An empty problem text means the record passed the check.
    if (problem.empty()) {
        return std::nullopt;
    }
    return quor::native::MakeFailure(quor::native::ResultCode::NotAStatusRecord,
                                     quor::native::Cause::NotAStatusRecord, problem);
}

} // namespace tp7xx::cli
