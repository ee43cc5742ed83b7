/*
 * Gets message texts from FormatMessageW for the shared error classes, and reads the thread's last
 * error for them.
 */
#include "common/win32_error.h"

#include "common/log_and_throw.h"
#include "common/wide_format.h"

#include <windows.h>

namespace quor::common {

std::wstring SystemErrorText(std::uint32_t errorCode)
{
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the system stores the address of its own buffer in text, hence the cast
    // of &text and the LocalFree below. IGNORE_INSERTS keeps placeholders such as %1 as they are,
    // since no arguments are passed.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
        nullptr, errorCode, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring result;
    if (length != 0 && text != nullptr) {
        result.assign(text, length);
    }
    // LocalFree accepts null, so a failed lookup takes the same way out.
    LocalFree(text);
    return result;
}

std::wstring ErrorAsString(std::int32_t errorID)
{
    // Windows has a success text for code 0, which would otherwise come back as an error's text.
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

std::wstring Win32Error::CodeText(std::uint32_t errorCode)
{
    // The temporary string behind c_str() lives until the call returns. A code without text leaves
    // the parentheses empty.
    return FormatToString(L"Win32 error 0x%x (%s)", errorCode,
                          GetWin32ErrorText(errorCode).c_str());
}

std::uint32_t Win32Error::LastError() { return GetLastError(); }

void Win32Error::Check(void* handle, const std::wstring& source)
{
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        LogAndThrow(Win32Error(GetLastError(), source));
    }
}

} // namespace quor::common
