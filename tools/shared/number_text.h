#pragma once
// Numbers on the command lines of both tools read one way: decimal, or hexadecimal behind "0x";
// a leading zero is no octal marker ("010" is ten). A negative number is a number outside the
// range, not "not a number", so people are told what is wrong with it.
#include <cstdint>
#include <optional>
#include <string>

namespace tp7xx::tools {

struct NumberText {
    // Empty with `reason` set when the text is refused; the reason names `what` and the range.
    static std::optional<std::uint64_t> Parse(const std::string& text, const std::string& what,
                                              std::uint64_t minimum, std::uint64_t maximum,
                                              std::string& reason);
};

} // namespace tp7xx::tools
