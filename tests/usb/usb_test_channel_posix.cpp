/*
 * Plays the printer with the master of a raw pseudo-terminal, whose slave the device opens by
 * path. What the device wrote is collected by polling the master until 50 ms pass in silence, and
 * replies are written into the master. The master stays open for the channel's whole life, so the
 * slave path remains valid for the device.
 */
#include "usb/usb_test_channel.h"

#include "common/unicode.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace tp7xx::test {
namespace {

constexpr int QuietPeriodMs = 50;

int OpenRawMaster()
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        throw std::runtime_error("no pseudo-terminal");
    }
    // Raw: no echo, no line editing, no newline translation; the bytes pass as they are.
    termios settings{};
    tcgetattr(master, &settings);
    cfmakeraw(&settings);
    tcsetattr(master, TCSANOW, &settings);
    // Non-blocking, so the poll timeouts alone set how long the channel waits; the flags already
    // set are kept.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    return master;
}

} // namespace

struct UsbTestChannel::Impl {
    int master = -1;
    std::string slavePath;
};

UsbTestChannel::UsbTestChannel(int) : impl(std::make_unique<Impl>())
{
    impl->master = OpenRawMaster();
    // ptsname returns a static buffer that a later call may overwrite, hence the copy into a
    // string.
    impl->slavePath = ptsname(impl->master);
}

UsbTestChannel::~UsbTestChannel() { close(impl->master); }

std::wstring UsbTestChannel::DevicePath() const
{
    return quor::common::Utf8ToWide(impl->slavePath.data(), impl->slavePath.size());
}

std::vector<Bytes> UsbTestChannel::TakeWrittenPieces()
{
    std::vector<Bytes> pieces;
    pollfd request{impl->master, POLLIN, 0};
    // The 50 ms start again after each piece. A hangup without data makes poll return at once
    // without POLLIN, which ends the loop too.
    while (poll(&request, 1, QuietPeriodMs) > 0 && (request.revents & POLLIN) != 0) {
        Bytes piece(65536);
        const ssize_t received = read(impl->master, piece.data(), piece.size());
        if (received <= 0) {
            break;
        }
        piece.resize(static_cast<std::size_t>(received));
        pieces.push_back(std::move(piece));
    }
    return pieces;
}

void UsbTestChannel::SendToDevice(const Bytes& bytes)
{
    // A full buffer shows as a short count or -1, and both raise, so a test never goes on with
    // half a reply.
    if (write(impl->master, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        throw std::runtime_error("writing the pseudo-terminal failed");
    }
}

bool UsbTestChannel::DeviceHandlesClosed()
{
    pollfd request{impl->master, POLLIN, 0};
    return poll(&request, 1, 0) > 0 && (request.revents & POLLHUP) != 0;
}

std::wstring UsbTestChannel::MissingDevicePath()
{
    return L"/dev/usb/tp7xx-usb-test-missing-" + std::to_wstring(getpid());
}

std::uint32_t UsbTestChannel::MissingDeviceError() { return ENOENT; }

} // namespace tp7xx::test
