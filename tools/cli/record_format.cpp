#include "tools/cli/record_format.h"

#include "common/unicode.h"
#include "tools/shared/terminal_text.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace tp7xx::cli {
namespace {

using quor::common::WideToUtf8;

std::string Number(std::uint64_t value) { return std::to_string(value); }

// Numbers the printer sends without a meaning of their own: decimal and hex, so either can be
// compared with the printer's documentation.
std::string NumberWithHex(std::uint64_t value)
{
    char hex[24];
    // Gives, for example, "255 (0xFF)". The prefix, at most 16 digits of a 64-bit value and the
    // terminator need 19 characters, which fit the buffer.
    std::snprintf(hex, sizeof hex, "0x%llX", static_cast<unsigned long long>(value));
    return Number(value) + " (" + hex + ")";
}

// The readiness checks tell only idle, printing and "not ready" apart; the last one is said.
std::string PrintStateText(const quor::lcl::StatusInfo& status)
{
    // The suffix belongs to the table form only; StatusJson passes the printer's text on
    // unchanged, next to the numeric state.
    const std::string text = WideToUtf8(status.printStateText);
    return status.printState == quor::lcl::StatusInfo::NotReady ? text + " (not ready)" : text;
}

} // namespace

std::string HexBytes(const std::vector<std::uint8_t>& bytes)
{
    std::string text;
    char digits[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned>(bytes[i]));
        // The space goes before each byte except the first, so there is none at the end, and an
        // empty record gives an empty string.
        if (i != 0) {
            text += ' ';
        }
        text += digits;
    }
    return text;
}

std::string FormatTable(const Rows& rows)
{
    std::size_t width = 0;
    for (const auto& row : rows) {
        width = std::max(width, row.first.size());
    }
    std::ostringstream out;
    for (const auto& row : rows) {
        out << row.first << ':' << std::string(width - row.first.size() + 1, ' ')
            << ShownText(row.second) << '\n';
    }
    return out.str();
}

// Names of plain number rows start with "value", and StateRows drops rows by that prefix. A new
// row's name therefore also decides whether it appears among the state rows.
Rows StatusRows(const quor::lcl::StatusInfo& status)
{
    return {
        {"print state", PrintStateText(status)},
        {"cutter", WideToUtf8(status.cutterStatusText)},
        {"error", WideToUtf8(status.errorStatusText)},
        {"media", WideToUtf8(status.mediaStatusText)},
        {"text (bytes 11-21)", WideToUtf8(status.text11to21)},
        {"charging adapter", WideToUtf8(status.chargingAdapterText)},
        {"charging", WideToUtf8(status.chargingStatusText)},
        {"battery", WideToUtf8(status.batteryStatusText)},
        {"battery health", WideToUtf8(status.batteryHealthText)},
        {"value (bytes 1-4)", NumberWithHex(status.value1to4)},
        {"value (bytes 5-6)", NumberWithHex(status.value5to6)},
        {"value (byte 9)", NumberWithHex(status.value9)},
        {"value (bytes 23-26)", NumberWithHex(status.value23to26)},
        {"value (bytes 27-28)", NumberWithHex(status.value27to28)},
        {"value (byte 31)", NumberWithHex(status.value31)},
    };
}

// The record is passed beside the status because "raw" is written from the bytes themselves.
// Callers must pass the record the status was decoded from, or the two would disagree.
nlohmann::ordered_json StatusJson(const quor::lcl::StatusInfo& status,
                                  const std::vector<std::uint8_t>& record)
{
    // ordered_json keeps keys in the order they are inserted, so the order of this list is the
    // order scripts see.
    return nlohmann::ordered_json{
        {"printState", status.printState},
        {"printStateText", WideToUtf8(status.printStateText)},
        {"value1to4", status.value1to4},
        {"value5to6", status.value5to6},
        {"cutterStatusText", WideToUtf8(status.cutterStatusText)},
        {"errorStatusText", WideToUtf8(status.errorStatusText)},
        {"value9", status.value9},
        {"mediaStatusText", WideToUtf8(status.mediaStatusText)},
        {"text11to21", WideToUtf8(status.text11to21)},
        {"value23to26", status.value23to26},
        {"value27to28", status.value27to28},
        {"chargingAdapterText", WideToUtf8(status.chargingAdapterText)},
        {"chargingStatusText", WideToUtf8(status.chargingStatusText)},
        {"batteryStatusText", WideToUtf8(status.batteryStatusText)},
        {"batteryHealthText", WideToUtf8(status.batteryHealthText)},
        {"value31", status.value31},
        {"raw", HexBytes(record)},
    };
}

Rows StateRows(const quor::lcl::StatusInfo& status)
{
    Rows rows = StatusRows(status);
    // rfind with position 0 matches only at the start of the name. The six "value" rows of the
    // fifteen go and nine stay, "text (bytes 11-21)" among them. remove_if keeps the order of the
    // remaining rows, and erase cuts off the leftover tail.
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [](const auto& row) { return row.first.rfind("value", 0) == 0; }),
               rows.end());
    return rows;
}

Rows FirmwareRows(const quor::lcl::FirmwareVersion& firmware)
{
    return {
        {"text 1", WideToUtf8(firmware.Text1)},
        {"text 2", WideToUtf8(firmware.Text2)},
        {"text 3", WideToUtf8(firmware.Text3)},
        {"text 4", WideToUtf8(firmware.Text4)},
    };
}

Rows PbbRows(const quor::lcl::PbbConfiguration& pbb)
{
    return {
        {"text 1", WideToUtf8(pbb.Text1)},
        {"text 2", WideToUtf8(pbb.Text2)},
        {"MAC address", WideToUtf8(pbb.MacAddressText)},
    };
}

// The counter is the one number in this record, so it is shown in decimal and hex; the other
// fields are texts.
Rows NfcRows(const quor::lcl::NfcTagData& tag)
{
    return {
        {"tag text", WideToUtf8(tag.TagText)},         {"brand", WideToUtf8(tag.Brand)},
        {"media type", WideToUtf8(tag.MediaType)},     {"media form", WideToUtf8(tag.MediaForm)},
        {"label color", WideToUtf8(tag.LabelColor)},   {"print color", WideToUtf8(tag.PrintColor)},
        {"counter mode", WideToUtf8(tag.CounterMode)}, {"counter", NumberWithHex(tag.Counter)},
    };
}

nlohmann::ordered_json FirmwareJson(const quor::lcl::FirmwareVersion& firmware)
{
    return nlohmann::ordered_json{
        {"text1", WideToUtf8(firmware.Text1)},
        {"text2", WideToUtf8(firmware.Text2)},
        {"text3", WideToUtf8(firmware.Text3)},
        {"text4", WideToUtf8(firmware.Text4)},
    };
}

nlohmann::ordered_json PbbJson(const quor::lcl::PbbConfiguration& pbb)
{
    return nlohmann::ordered_json{
        {"text1", WideToUtf8(pbb.Text1)},
        {"text2", WideToUtf8(pbb.Text2)},
        {"macAddressText", WideToUtf8(pbb.MacAddressText)},
    };
}

// The counter stays a JSON number here, so scripts need not take apart the decimal and hex text
// that NfcRows makes.
nlohmann::ordered_json NfcJson(const quor::lcl::NfcTagData& tag)
{
    return nlohmann::ordered_json{
        {"tagText", WideToUtf8(tag.TagText)},         {"brand", WideToUtf8(tag.Brand)},
        {"mediaType", WideToUtf8(tag.MediaType)},     {"mediaForm", WideToUtf8(tag.MediaForm)},
        {"labelColor", WideToUtf8(tag.LabelColor)},   {"printColor", WideToUtf8(tag.PrintColor)},
        {"counterMode", WideToUtf8(tag.CounterMode)}, {"counter", tag.Counter},
    };
}

} // namespace tp7xx::cli
