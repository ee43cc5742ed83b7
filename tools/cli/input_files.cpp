#include "tools/cli/input_files.h"

#include "tools/cli/cli_errors.h"

#include <cctype>
#include <fstream>
#include <iterator>

namespace tp7xx::cli {
namespace {

bool AllDigits(const std::string& text, bool hex)
{
    if (text.empty()) {
        return false;
    }
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (!(hex ? std::isxdigit(u) : std::isdigit(u))) {
            return false;
        }
    }
    return true;
}

} // namespace

std::vector<std::uint8_t> ReadInputFile(const std::string& path, const std::string& what)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw UsageError(what + " '" + path + "' cannot be read");
    }
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                    std::istreambuf_iterator<char>());
    if (file.bad()) {
        throw UsageError(what + " '" + path + "' cannot be read");
    }
    if (bytes.empty()) {
        throw UsageError(what + " '" + path + "' is empty");
    }
    return bytes;
}

std::vector<std::uint8_t> ReadRecordFile(const std::string& path, const std::string& what,
                                         std::size_t length)
{
    auto bytes = ReadInputFile(path, what);
    if (bytes.size() != length) {
        throw UsageError(what + " '" + path + "' holds " + std::to_string(bytes.size()) +
                         " bytes; a record is exactly " + std::to_string(length) + " bytes");
    }
    return bytes;
}

void WriteOutputFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    file.close();
    if (!file) {
        throw NoResult("cannot write '" + path + "'");
    }
}

std::uint64_t ParseNumber(const std::string& text, const std::string& what, std::uint64_t minimum,
                          std::uint64_t maximum)
{
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    const std::string range = std::to_string(minimum) + " to " + std::to_string(maximum);
    if (!AllDigits(digits, hex)) {
        throw UsageError(what + " '" + text + "' is not a number (" + range + ")");
    }
    std::uint64_t value = 0;
    for (const char c : digits) {
        const auto digit = static_cast<std::uint64_t>(
            std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10);
        value = value * (hex ? 16 : 10) + digit;
        if (value > maximum) {
            throw UsageError(what + " " + text + " is out of range (" + range + ")");
        }
    }
    if (value < minimum) {
        throw UsageError(what + " " + text + " is out of range (" + range + ")");
    }
    return value;
}

} // namespace tp7xx::cli
