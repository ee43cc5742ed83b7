#include "lcl/status_info.h"

#include "common/unicode.h"
#include "lcl/string_converter.h"

#include <array>

namespace quor::lcl {
namespace {

// A nullptr entry marks a value inside the range that has no meaning, so LookupText and Listed
// test for it besides the size.
template <std::size_t N>
using TextTable = std::array<const wchar_t*, N>;

// A value without an entry leaves the field's text as it was ("unknown").
void LookupText(const wchar_t* const* table, std::size_t count, unsigned value, std::wstring& text)
{
    if (value < count && table[value] != nullptr) {
        text = table[value];
    }
}

template <std::size_t N>
void Lookup(const TextTable<N>& table, unsigned value, std::wstring& text)
{
    LookupText(table.data(), table.size(), value, text);
}

const TextTable<5> PrintStateTexts{L"idle", L"printing", L"error", L"cancel", L"busy"};
const TextTable<5> CutterTexts{L"no cutter present", L"idle", L"cutting", L"cleaning",
                               L"cutter jam"};
// The field has three bits, so 3 to 7 have no entry. Value 2 is listed as "unknown" and passes
// Implausibility, while 3 leaves the same text but is reported.
const TextTable<3> ErrorTexts{L"no error", L"overheated", L"unknown"};
const TextTable<11> MediaTexts{L"unknown",
                               L"bay open - media presence unknown",
                               L"no media presence",
                               L"media not inserted properly",
                               L"media presence - media status unknown",
                               L"media presence - empty",
                               L"media presence - critical low",
                               L"media presence - low",
                               L"media presence - ok",
                               L"media presence - jam",
                               L"media presence - counterfeit media"};
// Adapter value 2 has no meaning assigned.
const TextTable<4> AdapterTexts{L"unknown", L"charging adapter present", nullptr,
                                L"charging adapter not present"};
const TextTable<4> ChargingTexts{L"not charging", L"charging", L"trickle charging",
                                 L"charging error"};
const TextTable<5> BatteryTexts{L"unknown", L"no error", L"low", L"critical low", L"empty"};
const TextTable<4> HealthTexts{L"unknown", L"Good", L"mid-life", L"needs replacement"};

// Starts at the last byte, so the first ends up lowest: 0x10 0x27 gives 0x27, then 0x2710, which
// is 10000. At most four bytes fit, and the caller must make sure that they exist.
std::uint32_t LittleEndian(const std::vector<std::uint8_t>& bytes, std::size_t first,
                           std::size_t count)
{
    std::uint32_t value = 0;
    for (std::size_t i = count; i-- > 0;) {
        value = (value << 8) | bytes[first + i];
    }
    return value;
}

template <std::size_t N>
bool Listed(const TextTable<N>& table, unsigned value)
{
    return value < table.size() && table[value] != nullptr;
}

std::wstring Unlisted(const wchar_t* field, unsigned value)
{
    return std::wstring(L"the ") + field + L" holds " + std::to_wstring(value) +
           L", a value no table lists";
}

bool IsDigit(std::uint8_t byte) { return byte >= '0' && byte <= '9'; }

// An HTTP answer begins with its status line's version and code ("HTTP/1.1 200"), whatever
// follows: a web server on the printer's port answers the status request with one. Its first 32
// bytes are ASCII, and for some status lines and dates ("...OK\r\nDate: Wed, 21 ...") every
// field of them holds a value a table lists. A printer's record would have to carry exactly
// these twelve bytes, the print state's unexamined bits and its first counter included.
bool BeginsWithHttpStatusLine(const std::vector<std::uint8_t>& record)
{
    static const char prefix[] = "HTTP/";
    for (std::size_t i = 0; i < 5; ++i) {
        if (record[i] != static_cast<std::uint8_t>(prefix[i])) {
            return false;
        }
    }
    return IsDigit(record[5]) && record[6] == '.' && IsDigit(record[7]) && record[8] == ' ' &&
           IsDigit(record[9]) && IsDigit(record[10]) && IsDigit(record[11]);
}

} // namespace

std::wstring StatusInfo::Implausibility(const std::vector<std::uint8_t>& record)
{
    if (record.size() != RecordLength) {
        return {};
    }
    if (BeginsWithHttpStatusLine(record)) {
        return L"it is an HTTP answer ('" + std::wstring(record.begin(), record.begin() + 12) +
               L"'): a web server answered on the printer's port";
    }
    struct Field {
        const wchar_t* name;
        unsigned value;
        bool listed;
    };
    const auto field = [](const wchar_t* name, unsigned value, auto& table) {
        return Field{name, value, Listed(table, value)};
    };
    const Field fields[] = {
        field(L"print state (byte 0, bits 0-2)", record[0] & 0x07u, PrintStateTexts),
        field(L"cutter state (byte 7, bits 0-2)", record[7] & 0x07u, CutterTexts),
        field(L"error state (byte 8, bits 0-2)", record[8] & 0x07u, ErrorTexts),
        field(L"media state (byte 10, bits 0-3)", record[10] & 0x0Fu, MediaTexts),
        field(L"charging adapter (byte 29, bits 0-3)", record[29] & 0x0Fu, AdapterTexts),
        field(L"charging state (byte 29, bits 4-7)", record[29] >> 4u, ChargingTexts),
        field(L"battery state (byte 30, bits 0-2)", record[30] & 0x07u, BatteryTexts),
        field(L"battery health (byte 30, bits 4-7)", record[30] >> 4u, HealthTexts),
    };
    for (const Field& f : fields) {
        if (!f.listed) {
            return Unlisted(f.name, f.value);
        }
    }
    // The text ends at its first zero byte, or after byte 21.
    std::size_t textLength = 0;
    while (textLength < 11 && record[11 + textLength] != 0) {
        ++textLength;
    }
    if (!common::IsUtf8(reinterpret_cast<const char*>(record.data() + 11), textLength)) {
        return L"the text (bytes 11-21) is not UTF-8";
    }
    return {};
}

StatusInfo::StatusInfo(const std::vector<std::uint8_t>& bytes)
{
    // Decode indexes up to byte 31 without checks of its own and relies on this test.
    if (bytes.size() == RecordLength) {
        Decode(bytes);
    }
}

void StatusInfo::Decode(const std::vector<std::uint8_t>& bytes)
{
    DecodePrintState(bytes[0]);
    value1to4 = LittleEndian(bytes, 1, 4);
    value5to6 = LittleEndian(bytes, 5, 2);
    Lookup(CutterTexts, bytes[7] & 0x07, cutterStatusText);
    Lookup(ErrorTexts, bytes[8] & 0x07, errorStatusText);
    value9 = bytes[9];
    Lookup(MediaTexts, bytes[10] & 0x0F, mediaStatusText);
    text11to21 = BytesToText(bytes.data() + 11, bytes.data() + 22);
    value23to26 = LittleEndian(bytes, 23, 4);
    value27to28 = LittleEndian(bytes, 27, 2);
    Lookup(AdapterTexts, bytes[29] & 0x0F, chargingAdapterText);
    Lookup(ChargingTexts, bytes[29] >> 4, chargingStatusText);
    Lookup(BatteryTexts, bytes[30] & 0x07, batteryStatusText);
    Lookup(HealthTexts, bytes[30] >> 4, batteryHealthText);
    // The field is wider than the byte, so its initial 0xFFFF cannot be mistaken for a decoded 0
    // to 255.
    value31 = bytes[31];
}

void StatusInfo::DecodePrintState(std::uint8_t byte0)
{
    const unsigned state = byte0 & 0x07;
    Lookup(PrintStateTexts, state, printStateText);
    // Byte 0x0A, for example, masks to 2, which sets the text "error" and NotReady; 5 to 7 also
    // give NotReady but keep the text "unknown".
    if (state == Idle) {
        printState = Idle;
    } else if (state == Printing) {
        printState = Printing;
    } else {
        printState = NotReady;
    }
}

} // namespace quor::lcl
