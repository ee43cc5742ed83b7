#include "common/usb_print_device.h"

#include "common/exception.h"
#include "common/log.h"
#include "common/log_and_throw.h"
#include "common/safe_handle.h"
#include "common/win32_error.h"

#include <windows.h>

namespace quor::common {
namespace {

const wchar_t* const WriteSource = L"UsbPrintDevice::WriteBytes()";
const wchar_t* const ReadSource = L"UsbPrintDevice::ReadBytes()";

std::wstring ErrorText(DWORD errorCode) { return Win32Error::GetWin32ErrorText(errorCode); }

HANDLE CreateCheckedEvent(const wchar_t* source)
{
    const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    Win32Error::Check(event, source);
    return event;
}

// One overlapped request with its own event. It lives on the caller's stack until the request
// has finished, cancelled or not, because the system writes into it until then.
class OverlappedRequest {
public:
    explicit OverlappedRequest(const wchar_t* source) : event(CreateCheckedEvent(source))
    {
        record.hEvent = event.Get();
    }
    OverlappedRequest(const OverlappedRequest&) = delete;
    OverlappedRequest& operator=(const OverlappedRequest&) = delete;

    OVERLAPPED* Record() { return &record; }
    DWORD Wait(DWORD milliseconds) const { return WaitForSingleObject(event.Get(), milliseconds); }

    // Cancels what the calling thread has outstanding on the handle and waits, without limit,
    // until the request has really finished. False when that wait failed.
    bool CancelAndFinish(HANDLE file, const wchar_t* cancelWarning, const std::wstring& path)
    {
        if (!CancelIo(file)) {
            const DWORD error = GetLastError();
            Log::LogWarning(cancelWarning, path.c_str(), ErrorText(error).c_str());
        }
        return Wait(INFINITE) == WAIT_OBJECT_0;
    }

private:
    SafeHandle event;
    OVERLAPPED record{};
};

HANDLE OpenDevice(const std::wstring& path, DWORD access, DWORD flags)
{
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, flags, nullptr);
}

} // namespace

UsbPrintDevice::UsbPrintDevice(const std::wstring& devicePath) : PrintDeviceBase(devicePath)
{
    writeHandle = SafeHandle(
        OpenDevice(devicePath, GENERIC_WRITE, FILE_FLAG_OVERLAPPED | FILE_FLAG_NO_BUFFERING));
    if (!writeHandle.IsOpen()) {
        FailOpen(GetLastError(), L"Unable to open UsbPrint device for writing");
    }
    readHandle = SafeHandle(OpenDevice(devicePath, GENERIC_READ, FILE_FLAG_OVERLAPPED));
    if (!readHandle.IsOpen()) {
        const DWORD error = GetLastError();
        writeHandle.Close();
        FailOpen(error, L"Unable to open UsbPrint device for reading");
    }
}

std::uint64_t UsbPrintDevice::WriteBytesChunk(const std::uint8_t* buffer, std::uint64_t bufSize)
{
    const std::wstring path = GetDevicePath();
    OverlappedRequest request(WriteSource);
    if (!WriteFile(writeHandle.Get(), buffer, static_cast<DWORD>(bufSize), nullptr,
                   request.Record())) {
        const DWORD error = GetLastError();
        if (error != ERROR_IO_PENDING) {
            Log::LogError(L"UsbPrintDevice::WriteBytes(%s) failed: %s", path.c_str(),
                          ErrorText(error).c_str());
            LogAndThrow(PrintDeviceWriteException(L"Unable to write data to UsbPrint device",
                                                  L"UsbPrintDevice::WriteBytes"));
        }
    }
    const DWORD waitResult = request.Wait(ChunkWriteTimeoutMs);
    if (waitResult == WAIT_OBJECT_0) {
        DWORD written = 0;
        if (!GetOverlappedResult(writeHandle.Get(), request.Record(), &written, FALSE)) {
            const DWORD error = GetLastError();
            Log::LogError(L"UsbPrintDevice::WriteBytes(%s): GetOverlappedResult failed %s",
                          path.c_str(), ErrorText(error).c_str());
            LogAndThrow(PrintDeviceWriteException(
                L"Unable to write data to UsbPrint device, GetOverlappedResult failed",
                WriteSource));
        }
        return written;
    }
    if (!request.CancelAndFinish(writeHandle.Get(),
                                 L"UsbPrintDevice::WriteBytes(%s): CancelIo failed: %s", path)) {
        Log::LogWarning(L"UsbPrintDevice::WriteBytes(%s): CancelIo - OVERLAPPED structure "
                        L"couldn't be freed!",
                        path.c_str());
    }
    if (waitResult == WAIT_TIMEOUT) {
        Log::LogError(L"UsbPrintDevice::WriteBytes(%s) failed: timeout", path.c_str());
        LogAndThrow(PrintDeviceWriteException(L"Unable to write data to UsbPrint device, timeout",
                                              WriteSource));
    }
    Log::LogError(L"UsbPrintDevice::WriteBytes(%s): WaitForSingleObject failed: %s", path.c_str(),
                  ErrorText(waitResult).c_str());
    LogAndThrow(PrintDeviceWriteException(L"Unable to write data to UsbPrint device", WriteSource));
}

std::uint64_t UsbPrintDevice::ReadBytes(std::uint8_t* buffer, std::uint64_t bufSize)
{
    const std::wstring path = GetDevicePath();
    OverlappedRequest request(ReadSource);
    if (!ReadFile(readHandle.Get(), buffer, static_cast<DWORD>(bufSize), nullptr,
                  request.Record())) {
        const DWORD error = GetLastError();
        if (error != ERROR_IO_PENDING) {
            Log::LogError(L"UsbPrintDevice::Read(%s) failed: %s", path.c_str(),
                          ErrorText(error).c_str());
            LogAndThrow(
                PrintDeviceReadException(L"Unable to read data from UsbPrint device", ReadSource));
        }
    }
    const DWORD waitResult = request.Wait(ReadTimeoutMs);
    if (waitResult == WAIT_OBJECT_0) {
        DWORD received = 0;
        if (!GetOverlappedResult(readHandle.Get(), request.Record(), &received, FALSE)) {
            const DWORD error = GetLastError();
            Log::LogError(L"UsbPrintDevice::ReadBytes(%s): GetOverlappedResult failed %s",
                          path.c_str(), ErrorText(error).c_str());
            LogAndThrow(PrintDeviceReadException(
                L"Unable to read data from UsbPrint device, GetOverlappedResult failed",
                ReadSource));
        }
        return received;
    }
    if (!request.CancelAndFinish(readHandle.Get(), L"UsbPrintDevice::Read(%s): CancelIo failed: %s",
                                 path)) {
        Log::LogWarning(L"UsbPrintDevice::Read(%s): CancelIo - OVERLAPPED structure couldn't be "
                        L"freed!",
                        path.c_str());
        OutputDebugStringW(L"UsbPrintDevice::ReadBytes - WaitForSingleObject failed!");
    }
    if (waitResult == WAIT_TIMEOUT) {
        Log::LogError(L"UsbPrintDevice::Read(%s) failed: timeout", path.c_str());
        LogAndThrow(PrintDeviceReadException(L"Unable to read data from UsbPrint device, timeout",
                                             ReadSource));
    }
    Log::LogError(L"UsbPrintDevice::Read(%s): WaitForSingleObject failed: %s", path.c_str(),
                  ErrorText(waitResult).c_str());
    LogAndThrow(PrintDeviceReadException(L"Unable to read data from UsbPrint device", ReadSource));
}

} // namespace quor::common
