#pragma once
// Errors built from an operating-system code. On Windows the code is a Win32 error and the text
// comes from FormatMessageW; on other systems the same class carries an errno value.
#include "common/exception.h"

#include <cstdint>

namespace quor::common {

class Win32Error : public WinExceptionBase {
public:
    Win32Error(std::uint32_t errorCode, std::wstring source);
    std::wstring ExceptionName() const override;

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
