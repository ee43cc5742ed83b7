#include "lcl/string_converter.h"

#include "common/unicode.h"
#include "common/win32_error.h"

namespace quor::lcl {

std::vector<char> StringConverter::ConvertStringToVector(const wchar_t* string)
{
    const std::string utf8 = common::WideToUtf8(string == nullptr ? L"" : string);
    std::vector<char> result(utf8.begin(), utf8.end());
    result.push_back('\0');
    return result;
}

std::wstring StringConverter::GetErrorAsString(std::int32_t errorID)
{
    return common::ErrorAsString(errorID);
}

// One decoder on every system, so that a record with broken text reads the same on both.
std::wstring BytesToText(const std::uint8_t* begin, const std::uint8_t* end)
{
    const auto* text = reinterpret_cast<const char*>(begin);
    std::size_t length = 0;
    while (begin + length != end && text[length] != '\0') {
        ++length;
    }
    return common::Utf8ToWide(text, length);
}

} // namespace quor::lcl
