/*
 * Turns library errors into a result code with text, and keeps that text in one string per thread,
 * which Fail fills, LastError reads and ClearLastError empties.
 */
#include "native/capi/api_error.h"

#include "common/unicode.h"

namespace quor::capi {
namespace {

thread_local std::string lastError;

} // namespace

ApiError::ApiError(int code, const std::string& message)
    : native::FailureError(
          native::Failure{native::CodeOfCResult(code), native::Cause::None, message})
{
}

ApiError::ApiError(int code, const std::wstring& message)
    : native::FailureError(native::CodeOfCResult(code), native::Cause::None, message)
{
}

ErrorReport Classify(const common::Exception& error, const std::wstring& usbDevicePath)
{
    const native::Failure failure = native::FailureOf(error, usbDevicePath);
    return {
        native::CResult(failure.code),
        failure.message + " [" +
            common::WideToUtf8(error.Source() + L": " + KindName(error) + L": " + error.Message()) +
            "]"};
}

// The pointer holds only until this thread's next ClearLastError or Fail, so a caller copies the
// text to keep it.
const char* LastError() noexcept { return lastError.c_str(); }

void ClearLastError() noexcept { lastError.clear(); }

int Fail(const char* function, int code, const char* text) noexcept
{
    try {
        lastError = std::string(function) + ": " + text;
    } catch (...) {
        // Building the text can throw; clearing needs no memory, so no earlier text is left beside
        // the new code.
        lastError.clear();
    }
    return code;
}

} // namespace quor::capi
