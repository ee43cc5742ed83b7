#pragma once
// How the tool shows the printer's records: aligned "name: value" tables for people, one JSON
// object for scripts, hex for the raw bytes. Texts are UTF-8.
#include "lcl/firmware_version.h"
#include "lcl/nfc_tag_data.h"
#include "lcl/pbb_configuration.h"
#include "lcl/status_info.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tp7xx::cli {

using Rows = std::vector<std::pair<std::string, std::string>>;

// "1B 41 00": two upper-case digits per byte, one space between bytes.
std::string HexBytes(const std::vector<std::uint8_t>& bytes);
// One row per line, names padded to the longest one; the values' control characters escaped
// (they come from the printer and the spooler).
std::string FormatTable(const Rows& rows);

Rows StatusRows(const quor::lcl::StatusInfo& status);
// Keys are the StatusInfo member names in member order, plus "raw" (the record as HexBytes).
nlohmann::ordered_json StatusJson(const quor::lcl::StatusInfo& status,
                                  const std::vector<std::uint8_t>& record);

Rows FirmwareRows(const quor::lcl::FirmwareVersion& firmware);
Rows PbbRows(const quor::lcl::PbbConfiguration& pbb);
Rows NfcRows(const quor::lcl::NfcTagData& tag);
// Keys are the records' member names in camelCase, the one key style of every command's JSON
// ("text1", "macAddressText", "tagText", ...), as the C API's structures name them.
nlohmann::ordered_json FirmwareJson(const quor::lcl::FirmwareVersion& firmware);
nlohmann::ordered_json PbbJson(const quor::lcl::PbbConfiguration& pbb);
nlohmann::ordered_json NfcJson(const quor::lcl::NfcTagData& tag);

// The texts of a status record that say what state the printer is in, by their row names
// ("print state", "media", ...); its counters and numbers are left out.
Rows StateRows(const quor::lcl::StatusInfo& status);

} // namespace tp7xx::cli
