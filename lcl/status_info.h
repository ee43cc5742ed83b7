#pragma once
// The decoded form of the printer's 32-byte status record. The readiness checks decide by the
// coarse print state alone; every other field is decoded so that tools can show it.
#include "lcl/tp_commands.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quor::lcl {

class StatusInfo {
public:
    // The three print states the library tells apart.
    static constexpr std::int32_t Idle = 0;
    static constexpr std::int32_t Printing = 1;
    static constexpr std::int32_t NotReady = 2; // error, cancel, busy or a value we do not know

    static constexpr std::size_t RecordLength = commands::StatusReplyLength;

    // Never fails: a reply of any other length than 32 bytes keeps every initial value, and a
    // field value without a text keeps "unknown".
    explicit StatusInfo(const std::vector<std::uint8_t>& bytes);

    std::int32_t printState = NotReady;
    std::wstring printStateText = L"unknown";
    std::uint32_t value1to4 = 0;
    std::uint32_t value5to6 = 0;
    std::wstring cutterStatusText = L"unknown";
    std::wstring errorStatusText = L"unknown";
    std::uint8_t value9 = 100;
    std::wstring mediaStatusText = L"unknown";
    std::wstring text11to21 = L"unknown";
    std::uint32_t value23to26 = 0;
    std::uint32_t value27to28 = 0;
    std::wstring chargingAdapterText = L"unknown";
    std::wstring chargingStatusText = L"unknown";
    std::wstring batteryStatusText = L"unknown";
    std::wstring batteryHealthText = L"unknown";
    std::uint16_t value31 = 0xFFFF;

    // Why the record cannot be a status record the printer sent, although it came whole: an HTTP
    // answer's status line ("HTTP/1.1 200"), the first field whose value no table lists ("the
    // print state (byte 0, bits 0-2) holds 5, a value no table lists"), or a text that is not
    // UTF-8. Empty for a record every field of which has a
    // meaning, and for a reply of another length (which the exchange refuses before this). The
    // record itself is never changed: the raw calls hand it on as it came, and only what decodes
    // it for people or monitoring asks this.
    static std::wstring Implausibility(const std::vector<std::uint8_t>& record);

private:
    void Decode(const std::vector<std::uint8_t>& bytes);
    void DecodePrintState(std::uint8_t byte0);
};

} // namespace quor::lcl
