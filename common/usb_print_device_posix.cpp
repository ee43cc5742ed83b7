#include "common/usb_print_device.h"

#include "common/unicode.h"
#include "common/usb_print_device_failures.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace quor::common {
namespace {

bool MustWait(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

// The one transfer loop of both directions. The descriptor is non-blocking: try the transfer,
// and only when the device has nothing to give or no room wait for it, for at most timeLeft()
// milliseconds. A read that completes empty waits too (the kernel's printer node hands on a
// zero-length packet as an empty read), unless the device has hung up: then nothing more comes.
template <class Attempt, class TimeLeft>
std::uint64_t RunTransfer(const UsbTransfer& transfer, const std::wstring& path, int descriptor,
                          short readiness, Attempt attempt, TimeLeft timeLeft)
{
    bool hungUp = false;
    for (;;) {
        const ssize_t done = attempt();
        if (done > 0 || (done == 0 && !transfer.emptyMeansNothingYet)) {
            return static_cast<std::uint64_t>(done);
        }
        if (done < 0) {
            const int error = errno;
            if (error == EINTR) {
                continue;
            }
            if (!MustWait(error)) {
                RaiseTransferRefused(transfer, path, static_cast<std::uint32_t>(error));
            }
        } else if (hungUp) {
            RaiseTransferFailed(transfer, path, FaultKind::HungUp);
        }
        const std::uint32_t left = timeLeft();
        if (left == 0) {
            RaiseTransferTimedOut(transfer, path);
        }
        pollfd request{descriptor, readiness, 0};
        const int ready = poll(&request, 1, static_cast<int>(left));
        if (ready < 0 && errno != EINTR) {
            RaiseTransferWaitFailed(transfer, path, L"poll", static_cast<std::uint32_t>(errno));
        }
        hungUp = ready > 0 && (request.revents & (POLLHUP | POLLERR)) != 0;
    }
}

} // namespace

UsbPrintDevice::UsbPrintDevice(const std::wstring& devicePath) : PrintDeviceBase(devicePath)
{
    // The kernel's printer node lets one open in at a time, so one descriptor serves both
    // directions.
    writeHandle = SafeHandle(
        open(WideToUtf8(devicePath).c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!writeHandle.IsOpen()) {
        FailOpen(static_cast<std::uint32_t>(errno), L"Unable to open UsbPrint device for writing");
    }
    // Whatever else the path names (a file, a pipe) would take the printer's commands and keep
    // them or hand them on: refuse it before a byte is written.
    struct stat status {};
    if (fstat(writeHandle.Get(), &status) != 0) {
        const int error = errno;
        writeHandle.Close();
        FailOpen(static_cast<std::uint32_t>(error), L"Unable to open UsbPrint device for writing");
    }
    if (!S_ISCHR(status.st_mode)) {
        writeHandle.Close();
        FailOpen(L"not a character device",
                 L"Unable to open UsbPrint device: not a character device",
                 {FaultStep::Connect, FaultKind::NotADevice});
    }
    // The kernel's memory devices (major 1: null, zero, full, random, ...) take every command
    // and answer with nothing or with any bytes: /dev/zero's replies would read as an idle
    // printer, /dev/null's as a printer that never answers.
    if (major(status.st_rdev) == 1) {
        writeHandle.Close();
        FailOpen(L"one of the kernel's memory devices",
                 L"Unable to open UsbPrint device: a memory device, not a printer",
                 {FaultStep::Connect, FaultKind::NotADevice});
    }
}

std::uint64_t UsbPrintDevice::WriteBytesChunk(const std::uint8_t* buffer, std::uint64_t bufSize)
{
    const int descriptor = writeHandle.Get();
    const Clock::time_point deadline = DeadlineIn(ChunkWriteTimeoutMs);
    return RunTransfer(
        UsbWrite, GetDevicePath(), descriptor, POLLOUT,
        [&] { return write(descriptor, buffer, bufSize); },
        [&] { return MillisecondsUntil(deadline); });
}

std::uint64_t UsbPrintDevice::ReadBytes(std::uint8_t* buffer, std::uint64_t bufSize)
{
    if (bufSize == 0) {
        return 0;
    }
    const int descriptor = writeHandle.Get();
    const Clock::time_point deadline = ReplyDeadline();
    return RunTransfer(
        UsbRead, GetDevicePath(), descriptor, POLLIN,
        [&] { return read(descriptor, buffer, bufSize); },
        [&] { return MillisecondsUntil(deadline); });
}

} // namespace quor::common
