#include "tools/shared/number_text.h"

#include <cctype>
#include <limits>

namespace tp7xx::tools {
namespace {

int DigitValue(char c)
{
    const auto u = static_cast<unsigned char>(c);
    if (std::isdigit(u)) {
        return c - '0';
    }
    return std::isxdigit(u) ? std::tolower(u) - 'a' + 10 : -1;
}

// The magnitude of an unsigned decimal or 0x text; false when it is no such text. A value past
// 64 bits is reported as `tooLarge` instead of wrapping around.
bool ReadMagnitude(const std::string& text, std::uint64_t& value, bool& tooLarge)
{
    constexpr std::uint64_t limit = std::numeric_limits<std::uint64_t>::max();
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    const std::uint64_t base = hex ? 16 : 10;
    value = 0;
    tooLarge = false;
    if (digits.empty()) {
        return false;
    }
    for (const char c : digits) {
        const int digit = DigitValue(c);
        if (digit < 0 || (!hex && digit > 9)) {
            return false;
        }
        if (!tooLarge) {
            if (value > (limit - static_cast<std::uint64_t>(digit)) / base) {
                tooLarge = true;
            } else {
                value = value * base + static_cast<std::uint64_t>(digit);
            }
        }
    }
    return true;
}

} // namespace

std::optional<std::uint64_t> NumberText::Parse(const std::string& text, const std::string& what,
                                               std::uint64_t minimum, std::uint64_t maximum,
                                               std::string& reason)
{
    const std::string range =
        " (" + std::to_string(minimum) + " to " + std::to_string(maximum) + ")";
    const bool negative = !text.empty() && text[0] == '-';
    std::uint64_t value = 0;
    bool tooLarge = false;
    if (!ReadMagnitude(negative ? text.substr(1) : text, value, tooLarge)) {
        reason = what + " '" + text + "' is not a number" + range;
        return std::nullopt;
    }
    // "-0" is zero; any other negative number lies below every range the tools have.
    const bool outside = tooLarge || (negative && value != 0) || value < minimum || value > maximum;
    if (outside) {
        reason = what + " " + text + " is out of range" + range;
        return std::nullopt;
    }
    return value;
}

} // namespace tp7xx::tools
