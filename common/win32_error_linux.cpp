#include "common/win32_error.h"

#include "common/log_and_throw.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace quor::common {

std::wstring SystemErrorText(std::uint32_t errorCode)
{
    // strerrordesc_np answers null for a number the system has no text for, where strerror
    // would invent "Unknown error N".
    const char* text = strerrordesc_np(static_cast<int>(errorCode));
    if (text == nullptr) {
        return {};
    }
    return std::wstring(text, text + std::strlen(text)); // system texts are ASCII
}

std::wstring ErrorAsString(std::int32_t errorID)
{
    if (errorID == 0) {
        return {};
    }
    return SystemErrorText(static_cast<std::uint32_t>(errorID));
}

std::wstring Win32Error::CodeText(std::uint32_t errorCode)
{
    const char* name = errorCode != 0 ? strerrorname_np(static_cast<int>(errorCode)) : nullptr;
    if (name == nullptr) {
        return L"errno " + std::to_wstring(errorCode);
    }
    return std::wstring(name, name + std::strlen(name)) + L" (" + GetWin32ErrorText(errorCode) +
           L")";
}

std::uint32_t Win32Error::LastError() { return static_cast<std::uint32_t>(errno); }

void Win32Error::Check(void* handle, const std::wstring& source)
{
    if (handle == nullptr || handle == reinterpret_cast<void*>(-1)) {
        LogAndThrow(Win32Error(LastError(), source));
    }
}

} // namespace quor::common
