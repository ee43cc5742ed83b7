#include "native/capi/api_error.h"

#include "common/descriptor_limit.h"
#include "common/socket_layer.h"
#include "common/unicode.h"
#include "common/win32_error.h"
#include "lcl/tp_exception.h"

#include <cwctype>

namespace quor::capi {
namespace {

thread_local std::string lastError;

std::wstring Trimmed(const std::wstring& text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && std::iswspace(static_cast<wint_t>(text[begin]))) {
        ++begin;
    }
    while (end > begin && std::iswspace(static_cast<wint_t>(text[end - 1]))) {
        --end;
    }
    return text.substr(begin, end - begin);
}

bool EndsWith(const std::wstring& text, const std::wstring& tail)
{
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// What the TCP transport says for a socket call that ran out of time: the system's text, or its
// number where the system has none.
bool IsSocketTimeOutText(const std::wstring& message)
{
    const int timedOut = common::sockets::TimedOutError();
    const std::wstring systemText = Trimmed(common::ErrorAsString(timedOut));
    const std::wstring text = Trimmed(message);
    return (!systemText.empty() && text == systemText) ||
           text == L"socket error " + std::to_wstring(timedOut);
}

int CodeOf(const common::Exception& error)
{
    if (dynamic_cast<const lcl::PrinterBuzyException*>(&error) != nullptr) {
        return TP7XX_ERROR_BUSY;
    }
    if (dynamic_cast<const common::PrintDeviceException*>(&error) != nullptr) {
        // The process's descriptors ran out, not the printer's connection.
        if (common::MentionsDescriptorLimit(error.Message())) {
            return TP7XX_ERROR_SYSTEM;
        }
        if (IsTimeOut(error)) {
            return TP7XX_ERROR_TIMEOUT;
        }
        return dynamic_cast<const common::PrintDeviceConnectionException*>(&error) != nullptr
                   ? TP7XX_ERROR_CONNECTION
                   : TP7XX_ERROR_IO;
    }
    // A frame the transport took only in part.
    if (dynamic_cast<const lcl::TPException*>(&error) != nullptr) {
        return TP7XX_ERROR_IO;
    }
    if (dynamic_cast<const common::WinExceptionBase*>(&error) != nullptr) {
        return TP7XX_ERROR_SYSTEM;
    }
    return TP7XX_ERROR_INTERNAL;
}

} // namespace

ApiError::ApiError(int code, const std::wstring& message)
    : std::runtime_error(common::WideToUtf8(message)), code(code)
{
}

bool IsTimeOut(const common::Exception& error)
{
    const std::wstring message = error.Message();
    return EndsWith(message, L", timeout") || IsSocketTimeOutText(message);
}

ErrorReport Classify(const common::Exception& error)
{
    return {CodeOf(error), common::WideToUtf8(error.Source() + L": " + error.ExceptionName() +
                                              L": " + error.Message())};
}

const char* LastError() noexcept { return lastError.c_str(); }

void ClearLastError() noexcept { lastError.clear(); }

int Fail(const char* function, int code, const char* text) noexcept
{
    try {
        lastError = std::string(function) + ": " + text;
    } catch (...) {
        lastError.clear();
    }
    return code;
}

} // namespace quor::capi
