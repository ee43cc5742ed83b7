#pragma once
// What the fleet engine hands back for one poll of one printer: the 32-byte status record, or a
// reason. Reasons are in the library's one currency (native::Failure: the code, the cause, the
// message and the fault, as the queue route and FailureOf give them for a single call), so that a
// fault reads the same from the engine as from `tp7xx status`, doctor and the C API.
#include "lcl/tp_commands.h"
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

// The status record's length, as a single call reads it.
constexpr std::size_t StatusRecordLength = lcl::commands::StatusReplyLength;

struct PollResult {
    TargetId target = 0;
    // Ok with the record; otherwise the reason. A record that came whole but cannot be the
    // printer's is ResultCode::NotAStatusRecord, its reason in the message, and its bytes are
    // still in `record`.
    native::Failure failure;
    // The 32 bytes that came: the status record when Ok (and for NotAStatusRecord); zero
    // otherwise.
    std::array<std::uint8_t, StatusRecordLength> record{};
    // When the poll was due, and when its record or reason was complete. Their difference is
    // what a monitoring system waits for.
    Clock::time_point due;
    Clock::time_point finished;

    bool Ok() const { return failure.code == ResultCode::Ok; }
};

} // namespace quor::fleet
