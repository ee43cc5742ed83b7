#include "common/win32_error.h"

#include "common/log_and_throw.h"
#include "common/wide_format.h"

#include <cwctype>

namespace quor::common {
namespace {

std::wstring Trim(const std::wstring& text)
{
    // [begin, end) shrinks from both sides: " ab\r\n" goes from 0..5 to 1..3 and gives "ab". Text
    // of nothing but white space ends with begin == end, an empty string.
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && std::iswspace(text[begin])) {
        ++begin;
    }
    while (end > begin && std::iswspace(text[end - 1])) {
        --end;
    }
    return text.substr(begin, end - begin);
}

Fault RefusalOf(std::uint32_t errorCode)
{
    return {FaultStep::None, FaultKind::SystemRefused, static_cast<std::int32_t>(errorCode)};
}

} // namespace

Win32Error::Win32Error(std::uint32_t errorCode, std::wstring source)
    : WinExceptionBase(CodeText(errorCode), std::move(source), RefusalOf(errorCode)),
      errorCode(errorCode)
{
}

Win32Error::Win32Error(std::uint32_t errorCode, std::wstring message, std::wstring source)
    : WinExceptionBase(std::move(message), std::move(source), RefusalOf(errorCode)),
      errorCode(errorCode)
{
}

std::wstring Win32Error::ExceptionName() const { return L"Win32Error"; }

std::wstring Win32Error::GetWin32ErrorText(std::uint32_t errorCode)
{
    return Trim(SystemErrorText(errorCode));
}

void Win32Error::Check(int result, const std::wstring& source)
{
    if (result == 0) {
        // LastError() is an argument, so the code is taken before LogAndThrow runs any calls of
        // its own.
        LogAndThrow(Win32Error(LastError(), source));
    }
}

void Win32Error::ThrowIfError(std::uint32_t errorCode, const std::wstring& source)
{
    if (errorCode != 0) {
        throw Win32Error(errorCode, source);
    }
}

ConfigurationManagerError::ConfigurationManagerError(std::uint32_t errorCode, std::wstring source)
    : WinExceptionBase(GetErrorText(errorCode), std::move(source),
                       {FaultStep::None, FaultKind::SystemRefused}),
      errorCode(errorCode)
{
}

std::wstring ConfigurationManagerError::ExceptionName() const
{
    return L"ConfigurationManagerError";
}

std::wstring ConfigurationManagerError::GetErrorText(std::uint32_t errorCode)
{
    return FormatToString(L"Configuration Manager Error %i", static_cast<int>(errorCode));
}

void ConfigurationManagerError::Check(std::uint32_t result, const std::wstring& source)
{
    if (result != 0) {
        LogAndThrow(ConfigurationManagerError(result, source));
    }
}

} // namespace quor::common
