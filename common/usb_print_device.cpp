#include "common/usb_print_device.h"

#include "common/exception.h"
#include "common/log.h"
#include "common/log_and_throw.h"
#include "common/usb_chunk_writer.h"
#include "common/win32_error.h"

#include <utility>

namespace quor::common {

UsbPrintDevice::~UsbPrintDevice()
{
    CloseWithWarning(writeHandle, L"UsbPrintDevice::~UsbPrintDevice() failed for device path "
                                  L"'%s': unable to close write handle: %s");
    CloseWithWarning(readHandle, L"UsbPrintDevice::~UsbPrintDevice() failed for device path "
                                 L"'%s': unable to close read handle: %s");
}

std::uint64_t UsbPrintDevice::WriteBytes(const std::uint8_t* buffer, std::uint64_t bufSize)
{
    const std::uint64_t written =
        WriteInChunks(GetDevicePath(), buffer, bufSize, ChunkSize, writeProgressCallback,
                      [this](const std::uint8_t* chunk, std::uint64_t count) {
                          return WriteBytesChunk(chunk, count);
                      });
    // Reached only when no chunk raised, so a failed or empty write does not start the time for a
    // reply.
    if (written > 0) {
        StartReply();
    }
    return written;
}

void UsbPrintDevice::RegisterWriteProgressCallback(std::function<void()> callback)
{
    writeProgressCallback = std::move(callback);
}

// An empty function tests false in WriteInChunks, which then skips the call.
void UsbPrintDevice::DeregisterWriteProgressCallback() { writeProgressCallback = nullptr; }

std::uint64_t UsbPrintDevice::GetBufferChunkSize() const { return ChunkSize; }

void UsbPrintDevice::FailOpen(std::uint32_t errorCode, const wchar_t* message) const
{
    FailOpen(Win32Error::GetWin32ErrorText(errorCode), message,
             {FaultStep::Connect, FaultKind::Refused, static_cast<std::int32_t>(errorCode)});
}

void UsbPrintDevice::FailOpen(const std::wstring& reason, const wchar_t* message,
                              const Fault& fault) const
{
    Log::LogError(L"UsbPrintDevice::UsbPrintDevice(%s) failed: %s", GetDevicePath().c_str(),
                  reason.c_str());
    LogAndThrow(PrintDeviceConnectionException(message, L"UsbPrintDevice()", fault));
}

void UsbPrintDevice::CloseWithWarning(SafeHandle& handle, const wchar_t* warningFormat)
{
    if (!handle.Close()) {
        // Read straight after the failed close, before another call can overwrite the system's
        // last error.
        const std::uint32_t error = Win32Error::LastError();
        Log::LogWarning(warningFormat, GetDevicePath().c_str(),
                        Win32Error::GetWin32ErrorText(error).c_str());
    }
}

} // namespace quor::common
