#include "common/fault.h"

#include "common/descriptor_limit.h"
#include "common/socket_layer.h"

namespace quor::common {

Fault SocketFault(FaultStep step, int error, std::uint64_t done, std::uint64_t total,
                  std::uint32_t boundMs)
{
    FaultKind kind = FaultKind::SystemError;
    if (error == sockets::TimedOutError()) {
        kind = FaultKind::TimedOut;
    } else if (IsDescriptorLimitError(error)) {
        kind = FaultKind::DescriptorLimit;
    } else if (step == FaultStep::Connect) {
        // Refused, unreachable, no route: the printer was not reached, whatever the system's
        // number for it.
        kind = FaultKind::Refused;
    } else if (sockets::IsReset(error)) {
        kind = FaultKind::Reset;
    }
    return {step, kind, error, done, total, boundMs};
}

Fault TimedOutFault(FaultStep step, std::uint64_t done, std::uint64_t total, std::uint32_t boundMs)
{
    return {step, FaultKind::TimedOut, sockets::TimedOutError(), done, total, boundMs};
}

} // namespace quor::common
