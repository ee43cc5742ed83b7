/*
 * Names an error's kind by its dynamic type, so classes derived from Win32Error become
 * "SystemError" too.
 */
#include "common/win32_error.h"
#include "native/capi/api_error.h"

namespace quor::capi {

std::wstring KindName(const common::Exception& error)
{
    if (dynamic_cast<const common::Win32Error*>(&error) != nullptr) {
        return L"SystemError";
    }
    return error.ExceptionName();
}

} // namespace quor::capi
