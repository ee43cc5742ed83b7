#include "lcl/string_converter.h"

#include <windows.h>

namespace quor::lcl {

std::vector<char> StringConverter::ConvertStringToVector(const wchar_t* string)
{
    const int needed = WideCharToMultiByte(CP_UTF8, 0, string, -1, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) {
        return std::vector<char>(1, '\0');
    }
    std::vector<char> result(static_cast<std::size_t>(needed), '\0');
    WideCharToMultiByte(CP_UTF8, 0, string, -1, result.data(), needed, nullptr, nullptr);
    result.back() = '\0';
    return result;
}

std::wstring StringConverter::GetErrorAsString(std::int32_t errorID)
{
    if (errorID == 0) {
        return {};
    }
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
        nullptr, static_cast<DWORD>(errorID), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
        reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring result;
    if (length != 0 && text != nullptr) {
        result.assign(text, length);
    }
    LocalFree(text);
    return result;
}

std::wstring BytesToText(const std::uint8_t* begin, const std::uint8_t* end)
{
    std::string bytes(reinterpret_cast<const char*>(begin), reinterpret_cast<const char*>(end));
    bytes.push_back('\0');
    std::wstring wide(bytes.size(), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, bytes.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
    return std::wstring(wide.c_str());
}

} // namespace quor::lcl
