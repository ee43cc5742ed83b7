#pragma once
// How every C function reports: a tp7xx_result code, and for the calling thread a text saying
// what happened. Nothing C++ crosses the boundary: RunCall turns whatever escapes the work into
// a code, and records the text without ever throwing itself.
#include "common/exception.h"
#include "native/c_result.h"
#include "native/export/tp7xx.h"
#include "route/failure.h"

#include <exception>
#include <new>
#include <stdexcept>
#include <string>

namespace quor::capi {

// A failure the C API finds itself (a bad argument, a printer that is not ready, an operation
// the route does not offer), with its code and a UTF-8 message. The route's own failures come as
// native::FailureError and read the same in every surface.
class ApiError : public native::FailureError {
public:
    ApiError(int code, const std::string& message);
    ApiError(int code, const std::wstring& message);
};

// The code and text for an error of the library's own kind: what happened in the words every
// surface uses (native::FailureOf: "cannot connect: Connection refused"), and behind it in
// brackets "source: kind: message", as the line it logged when it was raised. usbDevicePath is
// the USB print interface the exchange used, if any: a device the user may not open, or one that
// is missing, is told so.
struct ErrorReport {
    int code;
    std::string text;
};
ErrorReport Classify(const common::Exception& error, const std::wstring& usbDevicePath = {});

// The kind that text names: the error's class name, but on Linux a Win32Error (which carries an
// errno value there) is a "SystemError", so that a Linux text holds no Windows word.
std::wstring KindName(const common::Exception& error);

// The calling thread's text; "" when its last call succeeded.
const char* LastError() noexcept;
void ClearLastError() noexcept;
// Records "function: text" for the calling thread and returns code. When even the text cannot
// be stored (memory), the code alone has to do.
int Fail(const char* function, int code, const char* text) noexcept;

template <class Work>
int RunCall(const char* function, Work&& work) noexcept
{
    ClearLastError();
    try {
        work();
        return TP7XX_OK;
    } catch (const native::FailureError& error) {
        return Fail(function, native::CResult(error.Get().code), error.what());
    } catch (const common::Exception& error) {
        try {
            const ErrorReport report = Classify(error);
            return Fail(function, report.code, report.text.c_str());
        } catch (...) {
            return Fail(function, TP7XX_ERROR_OUT_OF_MEMORY, "");
        }
    } catch (const std::bad_alloc& error) {
        return Fail(function, TP7XX_ERROR_OUT_OF_MEMORY, error.what());
    } catch (const std::exception& error) {
        return Fail(function, TP7XX_ERROR_INTERNAL, error.what());
    } catch (...) {
        return Fail(function, TP7XX_ERROR_INTERNAL, "unknown error");
    }
}

} // namespace quor::capi
