#include "tools/shared/fleet_target.h"

#include "tools/shared/wide_text.h"

#include <vector>

namespace tp7xx::cli {

quor::fleet::Target FleetTargetOf(const Target& target, bool network,
                                  std::chrono::milliseconds interval)
{
    quor::fleet::Target config;
    config.interval = interval;
    if (!target.host.empty()) {
        config.kind = quor::fleet::TargetKind::Host;
        config.name = Wide(target.host);
    } else if (!target.device.empty()) {
        config.kind = quor::fleet::TargetKind::Device;
        config.name = Wide(target.device);
    } else {
        config.kind = quor::fleet::TargetKind::Queue;
        config.name = Wide(target.queue);
        config.queueRoute =
            network ? quor::fleet::QueueRoute::Network : quor::fleet::QueueRoute::Usb;
    }
    return config;
}

std::optional<quor::native::Failure> FailureOfPoll(const quor::fleet::PollResult& result)
{
    if (!result.Ok()) {
        return result.failure;
    }
    const std::wstring problem = quor::native::StatusRecordProblem(
        std::vector<std::uint8_t>(result.record.begin(), result.record.end()));
    if (problem.empty()) {
        return std::nullopt;
    }
    return quor::native::MakeFailure(quor::native::ResultCode::NotAStatusRecord,
                                     quor::native::Cause::NotAStatusRecord, problem);
}

} // namespace tp7xx::cli
