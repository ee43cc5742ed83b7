/*
 * Holds two constant tables that tie parts of a status record to metric names and help texts.
 * Enumerated entries say where a value sits in the raw record and which texts its values have;
 * numeric entries read a number from the decoded StatusInfo. Each table is built on the first call
 * of its function and then shared by reference.
 */
#include "tools/exporter/status_fields.h"

namespace tp7xx::exporter {

using quor::lcl::StatusInfo;

// The columns are metric, help, byte, shift, mask, states and the StatusInfo member with the
// current text. ValueIn shifts before it masks, so the mask is written for the shifted value: 0x0F
// with shift 4, not 0xF0. Byte 29 = 0x21 thus gives adapter value 1, "charging adapter present",
// and charging value 2, "trickle charging".
const std::vector<EnumeratedField>& EnumeratedFields()
{
    // States are matched by value, not by position: the charging adapter lists 0, 1 and 3, so its
    // third entry is not value 2. The highest byte index is 30, so a record needs at least 31
    // bytes before ValueIn may read every field.
    static const std::vector<EnumeratedField> fields{
        {"tp7xx_print_state",
         "The printer's print state (status byte 0): 1 for the current state.",
         0,
         0,
         0x07,
         {{0, "idle"}, {1, "printing"}, {2, "error"}, {3, "cancel"}, {4, "busy"}},
         &StatusInfo::printStateText},
        {"tp7xx_cutter_state",
         "The cutter's state (status byte 7): 1 for the current state.",
         7,
         0,
         0x07,
         {{0, "no cutter present"},
          {1, "idle"},
          {2, "cutting"},
          {3, "cleaning"},
          {4, "cutter jam"}},
         &StatusInfo::cutterStatusText},
        {"tp7xx_error_state",
         "The printer's error state (status byte 8): 1 for the current state.",
         8,
         0,
         0x07,
         {{0, "no error"}, {1, "overheated"}, {2, "unknown"}},
         &StatusInfo::errorStatusText},
        {"tp7xx_media_state",
         "The media's state (status byte 10): 1 for the current state.",
         10,
         0,
         0x0F,
         {{0, "unknown"},
          {1, "bay open - media presence unknown"},
          {2, "no media presence"},
          {3, "media not inserted properly"},
          {4, "media presence - media status unknown"},
          {5, "media presence - empty"},
          {6, "media presence - critical low"},
          {7, "media presence - low"},
          {8, "media presence - ok"},
          {9, "media presence - jam"},
          {10, "media presence - counterfeit media"}},
         &StatusInfo::mediaStatusText},
        {"tp7xx_charging_adapter_state",
         "Whether a charging adapter is present (status byte 29, bits 0-3): 1 for the current "
         "state.",
         29,
         0,
         0x0F,
         {{0, "unknown"}, {1, "charging adapter present"}, {3, "charging adapter not present"}},
         &StatusInfo::chargingAdapterText},
        {"tp7xx_charging_state",
         "The battery's charging (status byte 29, bits 4-7): 1 for the current state.",
         29,
         4,
         0x0F,
         {{0, "not charging"}, {1, "charging"}, {2, "trickle charging"}, {3, "charging error"}},
         &StatusInfo::chargingStatusText},
        {"tp7xx_battery_state",
         "The battery's state (status byte 30, bits 0-2): 1 for the current state.",
         30,
         0,
         0x07,
         {{0, "unknown"}, {1, "no error"}, {2, "low"}, {3, "critical low"}, {4, "empty"}},
         &StatusInfo::batteryStatusText},
        {"tp7xx_battery_health_state",
         "The battery's health (status byte 30, bits 4-7): 1 for the current state.",
         30,
         4,
         0x0F,
         {{0, "unknown"}, {1, "Good"}, {2, "mid-life"}, {3, "needs replacement"}},
         &StatusInfo::batteryHealthText},
    };
    return fields;
}

// Each reader is a lambda without captures, as it must convert to the plain function pointer in
// NumericField. That conversion also needs a return type of exactly std::uint32_t, which is why
// value9 and value31 are cast.
const std::vector<NumericField>& NumericFields()
{
    // A function's static is initialised once even when several threads call at the same time, and
    // the reference stays valid until the program exits.
    static const std::vector<NumericField> fields{
        {"tp7xx_status_value1to4",
         "Status bytes 1-4: a 32-bit number the printer reports, not interpreted.",
         [](const StatusInfo& s) { return s.value1to4; }},
        {"tp7xx_status_value5to6",
         "Status bytes 5-6: a 16-bit number the printer reports, not interpreted.",
         [](const StatusInfo& s) { return s.value5to6; }},
        {"tp7xx_status_value9",
         "Status byte 9: an 8-bit number the printer reports, not interpreted.",
         [](const StatusInfo& s) { return static_cast<std::uint32_t>(s.value9); }},
        {"tp7xx_status_value23to26",
         "Status bytes 23-26: a 32-bit number the printer reports, not interpreted.",
         [](const StatusInfo& s) { return s.value23to26; }},
        {"tp7xx_status_value27to28",
         "Status bytes 27-28: a 16-bit number the printer reports, not interpreted.",
         [](const StatusInfo& s) { return s.value27to28; }},
        {"tp7xx_status_value31",
         "Status byte 31: an 8-bit number the printer reports, not interpreted.",
         [](const StatusInfo& s) { return static_cast<std::uint32_t>(s.value31); }},
    };
    return fields;
}

} // namespace tp7xx::exporter
