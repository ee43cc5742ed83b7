#pragma once
// Text conversions shared by the transports and the record decoders.
#include <cstdint>
#include <string>
#include <vector>

namespace quor::lcl {

class StringConverter {
public:
    // UTF-8 form of a NUL-terminated wide string, followed by one zero byte (counted in size()).
    static std::vector<char> ConvertStringToVector(const wchar_t* string);
    // The system's message text for a socket or system error number, untrimmed (on Windows it
    // ends with the system's line break); empty for 0 and for a number without text.
    static std::wstring GetErrorAsString(std::int32_t errorID);
};

// A printer text field: UTF-8 padded with zero bytes. The text ends at the first zero byte or at
// the end of the range. Invalid sequences become U+FFFD; this never fails.
std::wstring BytesToText(const std::uint8_t* begin, const std::uint8_t* end);

} // namespace quor::lcl
