#pragma once
// What the fleet engine hands back for one poll of one printer: the 32-byte status record, or a
// reason. Reasons are in the library's one currency (native::Failure: the code, the cause and the
// message, as the queue route and FailureOf give them for a single call), so that a fault reads
// the same from the engine as from `tp7xx status`, doctor and the C API.
#include "route/failure.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

namespace quor::fleet {

// The library's result codes (the numbers of tp7xx_result), the currency every surface speaks.
using native::ResultCode;

using TargetId = std::uint64_t;
using Clock = std::chrono::steady_clock;

constexpr std::size_t StatusRecordLength = 32;

struct PollResult {
    TargetId target = 0;
    ResultCode code = ResultCode::Ok;
    // Which fault it was, where codes are shared (an unknown queue and a missing device are both
    // NotFound); None on success.
    native::Cause cause = native::Cause::None;
    // UTF-8, one line, in the library's words ("cannot connect: Connection refused"); empty on
    // success.
    std::string message;
    std::array<std::uint8_t, StatusRecordLength> record{};
    // When the poll was due, and when its record or reason was complete. Their difference is
    // what a monitoring system waits for.
    Clock::time_point due;
    Clock::time_point finished;

    bool Ok() const { return code == ResultCode::Ok; }
    // The reason as every surface takes it.
    native::Failure Reason() const { return {code, cause, message}; }
};

} // namespace quor::fleet
