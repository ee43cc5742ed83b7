#pragma once
// The status record's fields as monitoring sees them. Each enumerated field is a state set: one
// series per value the printer may report, named by the text the library gives that value, 1 for
// the current one. The numbers are gauges. A record is shown only when every enumerated field
// holds a listed value and its text is UTF-8: anything else is no status record, and showing it
// would call a garbled reply "idle".
#include "lcl/status_info.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tp7xx::exporter {

struct FieldState {
    unsigned value;
    const char* text; // the library's text for the value, used as it stands
};

struct EnumeratedField {
    const char* metric;
    const char* help;
    const char* name; // for people: "media (byte 10)"
    std::size_t byte;
    unsigned shift;
    unsigned mask;
    std::vector<FieldState> states; // every listed value, in order
    std::wstring quor::lcl::StatusInfo::*text;

    unsigned ValueIn(const std::vector<std::uint8_t>& record) const
    {
        return (record[byte] >> shift) & mask;
    }
};

struct NumericField {
    const char* metric;
    const char* help;
    std::uint32_t (*value)(const quor::lcl::StatusInfo& status);
};

const std::vector<EnumeratedField>& EnumeratedFields();
const std::vector<NumericField>& NumericFields();

// Empty when `record` is a status record; otherwise why it is none ("not a status record: media
// (byte 10) holds 12, a value no table lists").
std::string RecordProblem(const std::vector<std::uint8_t>& record);

} // namespace tp7xx::exporter
