#pragma once
// The fixed waits of the printer's exchanges, in milliseconds, for both device classes and for
// the callers that show them to people.
#include "common/print_device.h"

#include <cstdint>

namespace quor::lcl {

// How long an operation waits for the printer access lock before the printer counts as busy.
constexpr std::uint32_t ExchangeLockTimeoutMs = 5000;
// How long a USB printer that is not ready gets before it is asked once more.
constexpr std::uint32_t ReadinessRetryPauseMs = 3000;
// A network printer gets longer to become idle before print data is given up.
constexpr std::uint32_t NetworkReadinessRetryPauseMs = 5000;
// Between a PBB firmware block's header and the block.
constexpr std::uint32_t PbbFirmwareDelayMs = 1000;
// A reply must be complete this long after it was first asked for, the transports' own bound: a
// printer that drips its reply must not hold the caller's thread and the printer access lock
// for minutes.
constexpr std::uint32_t ReplyTimeoutMs = common::PrintDeviceBase::ReplyTimeoutMs;
// A network printer must be reached this long after the connect began, the TCP transport's own
// bound.
constexpr std::uint32_t ConnectTimeoutMs = common::PrintDeviceBase::ConnectTimeoutMs;

} // namespace quor::lcl
