#pragma once
// The status record's fields as monitoring sees them. Each enumerated field is a state set: one
// series per value the printer may report, named by the text the library gives that value, 1 for
// the current one. The numbers are gauges. Only a record the library's check accepts is shown
// (every enumerated field holds a listed value), so each field's value is one of its states.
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

} // namespace tp7xx::exporter
