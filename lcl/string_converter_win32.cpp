/*
 * Converts text between wide strings and UTF-8 through the Windows API.
 */
#include "lcl/string_converter.h"

#include <windows.h>

namespace quor::lcl {

std::vector<char> StringConverter::ConvertStringToVector(const wchar_t* string)
{
    // With a length of -1 the count includes the terminating zero, so needed is 1 for an empty
    // string.
    const int needed = WideCharToMultiByte(CP_UTF8, 0, string, -1, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) {
        return std::vector<char>(1, '\0');
    }
    std::vector<char> result(static_cast<std::size_t>(needed), '\0');
    WideCharToMultiByte(CP_UTF8, 0, string, -1, result.data(), needed, nullptr, nullptr);
    result.back() = '\0';
    return result;
}

std::wstring BytesToText(const std::uint8_t* begin, const std::uint8_t* end)
{
    std::string bytes(reinterpret_cast<const char*>(begin), reinterpret_cast<const char*>(end));
    bytes.push_back('\0');
    // UTF-8 never decodes to more UTF-16 units than it has bytes, so this size is enough.
    std::wstring wide(bytes.size(), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, bytes.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
    return std::wstring(wide.c_str());
}

} // namespace quor::lcl
