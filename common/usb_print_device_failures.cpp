/*
 * Turns a failed USB transfer into an error line and an exception. The caller passes UsbWrite or
 * UsbRead, which supplies the wording for its direction, and each function formats its own log
 * line before Raise picks the exception type. The system's error text goes to the log and never
 * into the exception's message.
 */
#include "common/usb_print_device_failures.h"

#include "common/exception.h"
#include "common/log.h"
#include "common/log_and_throw.h"
#include "common/win32_error.h"

namespace quor::common {

// The initialisers are matched by position, so swapping two texts would still compile. The extern
// declaration in the header gives these constants external linkage, which a const at namespace
// scope otherwise lacks.
const UsbTransfer UsbWrite{L"WriteBytes",
                           L"WriteBytes",
                           L"UsbPrintDevice::WriteBytes()",
                           L"UsbPrintDevice::WriteBytes",
                           L"Unable to write data to UsbPrint device",
                           false};
const UsbTransfer UsbRead{L"Read",
                          L"ReadBytes",
                          L"UsbPrintDevice::ReadBytes()",
                          L"UsbPrintDevice::ReadBytes()",
                          L"Unable to read data from UsbPrint device",
                          true};

namespace {

[[noreturn]] void Raise(const UsbTransfer& transfer, const std::wstring& message,
                        const wchar_t* source)
{
    // The direction is told by address, not by content: a copy of UsbRead would raise the write
    // exception.
    if (&transfer == &UsbRead) {
        LogAndThrow(PrintDeviceReadException(message, source));
    }
    LogAndThrow(PrintDeviceWriteException(message, source));
}

std::wstring ErrorText(std::uint32_t errorCode) { return Win32Error::GetWin32ErrorText(errorCode); }

} // namespace

void RaiseTransferRefused(const UsbTransfer& transfer, const std::wstring& path,
                          std::uint32_t errorCode)
{
    Log::LogError(L"UsbPrintDevice::%s(%s) failed: %s", transfer.logName, path.c_str(),
                  ErrorText(errorCode).c_str());
    // Only this failure uses refusedSource, which differs from source for writes and equals it for
    // reads.
    Raise(transfer, transfer.failed, transfer.refusedSource);
}

void RaiseTransferTimedOut(const UsbTransfer& transfer, const std::wstring& path)
{
    Log::LogError(L"UsbPrintDevice::%s(%s) failed: timeout", transfer.logName, path.c_str());
    // A write that runs out of time raises "Unable to write data to UsbPrint device, timeout".
    Raise(transfer, std::wstring(transfer.failed) + L", timeout", transfer.source);
}

void RaiseTransferWaitFailed(const UsbTransfer& transfer, const std::wstring& path,
                             const wchar_t* call, std::uint32_t errorCode)
{
    Log::LogError(L"UsbPrintDevice::%s(%s): %s failed: %s", transfer.logName, path.c_str(), call,
                  ErrorText(errorCode).c_str());
    Raise(transfer, transfer.failed, transfer.source);
}

void RaiseTransferResultFailed(const UsbTransfer& transfer, const std::wstring& path,
                               const wchar_t* call, std::uint32_t errorCode)
{
    // Uses operationName where the other functions use logName, so a read appears here as
    // "ReadBytes" and elsewhere as "Read".
    Log::LogError(L"UsbPrintDevice::%s(%s): %s failed %s", transfer.operationName, path.c_str(),
                  call, ErrorText(errorCode).c_str());
    Raise(transfer, std::wstring(transfer.failed) + L", " + call + L" failed", transfer.source);
}

void RaiseTransferFailed(const UsbTransfer& transfer, const std::wstring& path,
                         const wchar_t* reason)
{
    Log::LogError(L"UsbPrintDevice::%s(%s) failed: %s", transfer.logName, path.c_str(), reason);
    // The reason is only logged; the exception has the same message and source as one from
    // RaiseTransferWaitFailed.
    Raise(transfer, transfer.failed, transfer.source);
}

} // namespace quor::common
