#include "common/usb_print_device_failures.h"

#include "common/exception.h"
#include "common/fault_text.h"
#include "common/log.h"
#include "common/log_and_throw.h"
#include "common/usb_print_device.h"
#include "common/win32_error.h"

namespace quor::common {

const UsbTransfer UsbWrite{L"WriteBytes",
                           L"WriteBytes",
                           L"UsbPrintDevice::WriteBytes()",
                           L"UsbPrintDevice::WriteBytes",
                           L"Unable to write data to UsbPrint device",
                           false,
                           FaultStep::Send,
                           UsbPrintDevice::ChunkWriteTimeoutMs};
const UsbTransfer UsbRead{L"Read",
                          L"ReadBytes",
                          L"UsbPrintDevice::ReadBytes()",
                          L"UsbPrintDevice::ReadBytes()",
                          L"Unable to read data from UsbPrint device",
                          true,
                          FaultStep::Receive,
                          UsbPrintDevice::ReadTimeoutMs};

namespace {

[[noreturn]] void Raise(const UsbTransfer& transfer, const std::wstring& message,
                        const wchar_t* source, Fault fault)
{
    fault.step = transfer.step;
    if (&transfer == &UsbRead) {
        LogAndThrow(PrintDeviceReadException(message, source, fault));
    }
    LogAndThrow(PrintDeviceWriteException(message, source, fault));
}

Fault Refusal(std::uint32_t errorCode)
{
    return {FaultStep::None, FaultKind::SystemError, static_cast<std::int32_t>(errorCode)};
}

std::wstring ErrorText(std::uint32_t errorCode) { return Win32Error::GetWin32ErrorText(errorCode); }

} // namespace

void RaiseTransferRefused(const UsbTransfer& transfer, const std::wstring& path,
                          std::uint32_t errorCode)
{
    Log::LogError(L"UsbPrintDevice::%s(%s) failed: %s", transfer.logName, path.c_str(),
                  ErrorText(errorCode).c_str());
    Raise(transfer, transfer.failed, transfer.refusedSource, Refusal(errorCode));
}

void RaiseTransferTimedOut(const UsbTransfer& transfer, const std::wstring& path)
{
    Log::LogError(L"UsbPrintDevice::%s(%s) failed: timeout", transfer.logName, path.c_str());
    Raise(transfer, std::wstring(transfer.failed) + L", timeout", transfer.source,
          {FaultStep::None, FaultKind::TimedOut, 0, 0, 0, transfer.boundMs});
}

void RaiseTransferWaitFailed(const UsbTransfer& transfer, const std::wstring& path,
                             const wchar_t* call, std::uint32_t errorCode)
{
    Log::LogError(L"UsbPrintDevice::%s(%s): %s failed: %s", transfer.logName, path.c_str(), call,
                  ErrorText(errorCode).c_str());
    Raise(transfer, transfer.failed, transfer.source, Refusal(errorCode));
}

void RaiseTransferResultFailed(const UsbTransfer& transfer, const std::wstring& path,
                               const wchar_t* call, std::uint32_t errorCode)
{
    Log::LogError(L"UsbPrintDevice::%s(%s): %s failed %s", transfer.operationName, path.c_str(),
                  call, ErrorText(errorCode).c_str());
    Raise(transfer, std::wstring(transfer.failed) + L", " + call + L" failed", transfer.source,
          Refusal(errorCode));
}

void RaiseTransferFailed(const UsbTransfer& transfer, const std::wstring& path, FaultKind kind)
{
    const Fault fault{transfer.step, kind};
    Log::LogError(L"UsbPrintDevice::%s(%s) failed: %s", transfer.logName, path.c_str(),
                  FaultText(fault).c_str());
    Raise(transfer, transfer.failed, transfer.source, fault);
}

} // namespace quor::common
