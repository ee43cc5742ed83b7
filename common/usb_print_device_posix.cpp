#include "common/usb_print_device.h"

#include "common/exception.h"
#include "common/log.h"
#include "common/log_and_throw.h"
#include "common/unicode.h"
#include "common/win32_error.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace quor::common {
namespace {

using Clock = std::chrono::steady_clock;

const wchar_t* const WriteSource = L"UsbPrintDevice::WriteBytes()";
const wchar_t* const ReadSource = L"UsbPrintDevice::ReadBytes()";

std::wstring ErrorText(int error)
{
    return Win32Error::GetWin32ErrorText(static_cast<std::uint32_t>(error));
}

bool MustWait(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

Clock::time_point DeadlineIn(std::uint32_t milliseconds)
{
    return Clock::now() + std::chrono::milliseconds(milliseconds);
}

enum class Readiness { Ready, TimedOut, Failed };

// Waits until the descriptor is ready or the deadline has passed. A hang-up or error counts as
// ready: the transfer that follows reports it with its own errno. On Failed, errno says why.
Readiness WaitUntilReady(int descriptor, short events, Clock::time_point deadline)
{
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd request{descriptor, events, 0};
        const int result = poll(&request, 1, left > 0 ? static_cast<int>(left) : 0);
        if (result > 0) {
            return Readiness::Ready;
        }
        if (result == 0) {
            return Readiness::TimedOut;
        }
        if (errno != EINTR) {
            return Readiness::Failed;
        }
    }
}

int OpenDevice(const std::wstring& path, int access)
{
    return open(WideToUtf8(path).c_str(), access | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

} // namespace

UsbPrintDevice::UsbPrintDevice(const std::wstring& devicePath) : PrintDeviceBase(devicePath)
{
    writeHandle = SafeHandle(OpenDevice(devicePath, O_WRONLY));
    if (!writeHandle.IsOpen()) {
        FailOpen(static_cast<std::uint32_t>(errno), L"Unable to open UsbPrint device for writing");
    }
    readHandle = SafeHandle(OpenDevice(devicePath, O_RDONLY));
    if (!readHandle.IsOpen()) {
        const int error = errno;
        writeHandle.Close();
        FailOpen(static_cast<std::uint32_t>(error), L"Unable to open UsbPrint device for reading");
    }
}

// The descriptor is non-blocking: try the write, and only when the device has no room wait for
// it within what is left of the chunk's time.
std::uint64_t UsbPrintDevice::WriteBytesChunk(const std::uint8_t* buffer, std::uint64_t bufSize)
{
    const std::wstring path = GetDevicePath();
    const Clock::time_point deadline = DeadlineIn(ChunkWriteTimeoutMs);
    for (;;) {
        const ssize_t written = write(writeHandle.Get(), buffer, bufSize);
        if (written >= 0) {
            return static_cast<std::uint64_t>(written);
        }
        const int error = errno;
        if (error == EINTR) {
            continue;
        }
        if (!MustWait(error)) {
            Log::LogError(L"UsbPrintDevice::WriteBytes(%s) failed: %s", path.c_str(),
                          ErrorText(error).c_str());
            LogAndThrow(PrintDeviceWriteException(L"Unable to write data to UsbPrint device",
                                                  L"UsbPrintDevice::WriteBytes"));
        }
        const Readiness readiness = WaitUntilReady(writeHandle.Get(), POLLOUT, deadline);
        if (readiness == Readiness::TimedOut) {
            Log::LogError(L"UsbPrintDevice::WriteBytes(%s) failed: timeout", path.c_str());
            LogAndThrow(PrintDeviceWriteException(
                L"Unable to write data to UsbPrint device, timeout", WriteSource));
        }
        if (readiness == Readiness::Failed) {
            const int waitError = errno;
            Log::LogError(L"UsbPrintDevice::WriteBytes(%s): WaitForSingleObject failed: %s",
                          path.c_str(), ErrorText(waitError).c_str());
            LogAndThrow(
                PrintDeviceWriteException(L"Unable to write data to UsbPrint device", WriteSource));
        }
    }
}

std::uint64_t UsbPrintDevice::ReadBytes(std::uint8_t* buffer, std::uint64_t bufSize)
{
    const std::wstring path = GetDevicePath();
    const Clock::time_point deadline = DeadlineIn(ReadTimeoutMs);
    for (;;) {
        const ssize_t received = read(readHandle.Get(), buffer, bufSize);
        if (received >= 0) {
            return static_cast<std::uint64_t>(received);
        }
        const int error = errno;
        if (error == EINTR) {
            continue;
        }
        if (!MustWait(error)) {
            Log::LogError(L"UsbPrintDevice::Read(%s) failed: %s", path.c_str(),
                          ErrorText(error).c_str());
            LogAndThrow(
                PrintDeviceReadException(L"Unable to read data from UsbPrint device", ReadSource));
        }
        const Readiness readiness = WaitUntilReady(readHandle.Get(), POLLIN, deadline);
        if (readiness == Readiness::TimedOut) {
            Log::LogError(L"UsbPrintDevice::Read(%s) failed: timeout", path.c_str());
            LogAndThrow(PrintDeviceReadException(
                L"Unable to read data from UsbPrint device, timeout", ReadSource));
        }
        if (readiness == Readiness::Failed) {
            const int waitError = errno;
            Log::LogError(L"UsbPrintDevice::Read(%s): WaitForSingleObject failed: %s", path.c_str(),
                          ErrorText(waitError).c_str());
            LogAndThrow(
                PrintDeviceReadException(L"Unable to read data from UsbPrint device", ReadSource));
        }
    }
}

} // namespace quor::common
