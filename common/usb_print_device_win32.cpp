#include "common/usb_print_device.h"

#include "common/log.h"
#include "common/safe_handle.h"
#include "common/usb_print_device_failures.h"
#include "common/win32_error.h"

#include <windows.h>

#include <algorithm>

namespace quor::common {
namespace {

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
    // until the request has really finished, warning about what fails on the way.
    void CancelAndFinish(HANDLE file, const UsbTransfer& transfer, const std::wstring& path)
    {
        if (!CancelIo(file)) {
            const DWORD error = GetLastError();
            Log::LogWarning(L"UsbPrintDevice::%s(%s): CancelIo failed: %s", transfer.logName,
                            path.c_str(), Win32Error::GetWin32ErrorText(error).c_str());
        }
        if (Wait(INFINITE) != WAIT_OBJECT_0) {
            Log::LogWarning(L"UsbPrintDevice::%s(%s): CancelIo - OVERLAPPED structure couldn't be "
                            L"freed!",
                            transfer.logName, path.c_str());
            if (&transfer == &UsbRead) {
                OutputDebugStringW(L"UsbPrintDevice::ReadBytes - WaitForSingleObject failed!");
            }
        }
    }

private:
    SafeHandle event;
    OVERLAPPED record{};
};

// One overlapped request, started by start(record), waited for at most `milliseconds`; returns
// the count the system reports. A request that does not finish in time is cancelled and has
// finished before this returns or raises.
template <class Start>
std::uint64_t RunRequest(const UsbTransfer& transfer, const std::wstring& path, HANDLE file,
                         std::uint32_t milliseconds, Start start)
{
    OverlappedRequest request(transfer.source);
    if (!start(request.Record())) {
        const DWORD error = GetLastError();
        if (error != ERROR_IO_PENDING) {
            RaiseTransferRefused(transfer, path, error);
        }
    }
    const DWORD waitResult = request.Wait(milliseconds);
    if (waitResult == WAIT_OBJECT_0) {
        DWORD count = 0;
        if (!GetOverlappedResult(file, request.Record(), &count, FALSE)) {
            RaiseTransferResultFailed(transfer, path, L"GetOverlappedResult", GetLastError());
        }
        return count;
    }
    request.CancelAndFinish(file, transfer, path);
    if (waitResult == WAIT_TIMEOUT) {
        RaiseTransferTimedOut(transfer, path);
    }
    RaiseTransferWaitFailed(transfer, path, L"WaitForSingleObject", waitResult);
}

// The one transfer loop of both directions: requests until one brings bytes, each waited for
// at most timeLeft() milliseconds. A read that completes empty has brought nothing yet and is
// asked again while time is left; a write's result is the chunk loop's to judge.
template <class Start, class TimeLeft>
std::uint64_t RunTransfer(const UsbTransfer& transfer, const std::wstring& path, HANDLE file,
                          Start start, TimeLeft timeLeft)
{
    for (;;) {
        const std::uint64_t count = RunRequest(transfer, path, file, timeLeft(), start);
        if (count > 0 || !transfer.emptyMeansNothingYet) {
            return count;
        }
        if (timeLeft() == 0) {
            RaiseTransferTimedOut(transfer, path);
        }
    }
}

HANDLE OpenDevice(const std::wstring& path, DWORD access, DWORD flags)
{
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, flags, nullptr);
}

// ReadFile and WriteFile count in DWORD; a larger read is served by the caller's next one.
DWORD RequestSize(std::uint64_t size)
{
    return static_cast<DWORD>(std::min<std::uint64_t>(size, MAXDWORD));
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
    const HANDLE file = writeHandle.Get();
    return RunTransfer(
        UsbWrite, GetDevicePath(), file,
        [&](OVERLAPPED* record) {
            return WriteFile(file, buffer, RequestSize(bufSize), nullptr, record);
        },
        [] { return ChunkWriteTimeoutMs; });
}

std::uint64_t UsbPrintDevice::ReadBytes(std::uint8_t* buffer, std::uint64_t bufSize)
{
    if (bufSize == 0) {
        return 0;
    }
    const HANDLE file = readHandle.Get();
    const Clock::time_point deadline = ReplyDeadline();
    return RunTransfer(
        UsbRead, GetDevicePath(), file,
        [&](OVERLAPPED* record) {
            return ReadFile(file, buffer, RequestSize(bufSize), nullptr, record);
        },
        [&] { return MillisecondsUntil(deadline); });
}

} // namespace quor::common
