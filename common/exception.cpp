#include "common/exception.h"

namespace quor::common {

Exception::Exception(std::wstring message, std::wstring source, Fault fault)
    : message(std::move(message)), source(std::move(source)), fault(fault)
{
}

std::wstring Exception::ExceptionName() const { return L"Exception"; }
std::wstring Exception::Message() const { return message; }
std::wstring Exception::Source() const { return source; }

// QUOR_DECLARE_EXCEPTION only declares this override, so each class made with it needs a
// definition like these.
std::wstring WinExceptionBase::ExceptionName() const { return L"WinExceptionBase"; }
std::wstring InvalidOperationException::ExceptionName() const
{
    return L"InvalidOperationException";
}
std::wstring PrintDeviceException::ExceptionName() const { return L"PrintDeviceException"; }
std::wstring PrintDeviceConnectionException::ExceptionName() const
{
    return L"PrintDeviceConnectionException";
}
std::wstring PrintDeviceWriteException::ExceptionName() const
{
    return L"UsbPrintDeviceWriteException";
}
std::wstring PrintDeviceReadException::ExceptionName() const { return L"PrintDeviceReadException"; }

} // namespace quor::common
