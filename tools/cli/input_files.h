#pragma once
// Checks of what the user hands the tool, all made before any printer is contacted. Each
// failure raises UsageError with a message that names the offending argument.
#include <cstdint>
#include <string>
#include <vector>

namespace tp7xx::cli {

// The whole file; UsageError when it cannot be read or is empty.
std::vector<std::uint8_t> ReadInputFile(const std::string& path, const std::string& what);
// The whole file, which must hold exactly `length` bytes.
std::vector<std::uint8_t> ReadRecordFile(const std::string& path, const std::string& what,
                                         std::size_t length);
void WriteOutputFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

// A decimal number, or hexadecimal behind "0x", within [minimum, maximum]; nothing else (no
// sign, no spaces, no trailing text).
std::uint64_t ParseNumber(const std::string& text, const std::string& what, std::uint64_t minimum,
                          std::uint64_t maximum);

} // namespace tp7xx::cli
