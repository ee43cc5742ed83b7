#pragma once
// Errors built from an operating-system code. On Windows the code is a Win32 error and the text
// comes from FormatMessageW; on Linux the same class (hosts and logs know it by its name) carries
// an errno value and says it in Linux words: its name and text, never "Win32 error".
#include "common/exception.h"

#include <cstdint>

namespace quor::common {

class Win32Error : public WinExceptionBase {
public:
    // The message is CodeText(errorCode).
    Win32Error(std::uint32_t errorCode, std::wstring source);
    // A refusal that says more than the code can (what was refused, why, how to mend it).
    Win32Error(std::uint32_t errorCode, std::wstring message, std::wstring source);
    std::wstring ExceptionName() const override;

    // What an error of this code is called: on Windows "Win32 error 0x5 (Access is denied.)",
    // the code in hexadecimal and the system's trimmed text; on Linux "EACCES (Permission
    // denied)", the errno name and text, or "errno N" for a number the system does not know.
    static std::wstring CodeText(std::uint32_t errorCode);

    // The system's text for the code, white space trimmed from both ends; empty when unknown.
    static std::wstring GetWin32ErrorText(std::uint32_t errorCode);

    // A zero BOOL result raises a logged Win32Error with the thread's last error, even when that
    // is 0.
    static void Check(int result, const std::wstring& source);
    // A null or INVALID_HANDLE_VALUE handle raises a logged Win32Error with the last error.
    static void Check(void* handle, const std::wstring& source);
    // A non-zero code throws a Win32Error without a log line.
    static void ThrowIfError(std::uint32_t errorCode, const std::wstring& source);

    // The thread's last system error: GetLastError() on Windows, errno elsewhere.
    static std::uint32_t LastError();

    std::uint32_t errorCode;
};

class ConfigurationManagerError : public WinExceptionBase {
public:
    ConfigurationManagerError(std::uint32_t errorCode, std::wstring source);
    std::wstring ExceptionName() const override;

    static std::wstring GetErrorText(std::uint32_t errorCode);
    // A result other than CR_SUCCESS (0) raises a logged ConfigurationManagerError.
    static void Check(std::uint32_t result, const std::wstring& source);

    std::uint32_t errorCode;
};

// The system's untrimmed text for a code (language 0), empty when it has none.
std::wstring SystemErrorText(std::uint32_t errorCode);

// The system's message text for a socket or system error number, untrimmed (on Windows it ends
// with the system's line break, asked in the neutral language); empty for 0 and for a number
// without text.
std::wstring ErrorAsString(std::int32_t errorID);

} // namespace quor::common
