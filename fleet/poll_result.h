#pragma once
// What the fleet engine hands back for one poll of one printer: the 32-byte status record, or a
// reason. Reasons are in the C API's currency (a tp7xx_result code and a message), so that a
// program formats a failure of the engine like any failure of a single call.
#include <array>
#include <chrono>
#include <cstdint>
#include <string>

namespace quor::fleet {

// The numbers are tp7xx_result's (native/export/tp7xx.h); the C API checks this at compile time.
enum class ResultCode : int {
    Ok = 0,
    InvalidArgument = -1,
    NotFound = -2,
    Busy = -3,
    Timeout = -4,
    Connection = -5,
    Io = -6,
    NotReady = -7,
    NotSupported = -8,
    OutOfMemory = -9,
    System = -10,
    Internal = -11,
    // A whole reply that cannot be a status record; given by those who decode it (the engine
    // hands the record on as it came).
    NotAStatusRecord = -12,
    AccessDenied = -13,
    SpoolerUnavailable = -14,
};

using TargetId = std::uint64_t;
using Clock = std::chrono::steady_clock;

constexpr std::size_t StatusRecordLength = 32;

struct PollResult {
    TargetId target = 0;
    ResultCode code = ResultCode::Ok;
    // UTF-8, one line, in the library's words ("cannot connect: Connection refused"); empty on
    // success.
    std::string message;
    std::array<std::uint8_t, StatusRecordLength> record{};
    // When the poll was due, and when its record or reason was complete. Their difference is
    // what a monitoring system waits for.
    Clock::time_point due;
    Clock::time_point finished;

    bool Ok() const { return code == ResultCode::Ok; }
};

} // namespace quor::fleet
