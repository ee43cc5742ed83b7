#include "usb/usb_test_channel.h"

#include "common/unicode.h"

#include <cerrno>
#include <cstdarg>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <stdexcept>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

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
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    return master;
}

// A pseudo-terminal's slave opens any number of times, and as root even in exclusive mode
// (TIOCEXCL), while the kernel's printer node refuses every open but one. So this binary's open()
// does what the node does for the channels' slaves: while a descriptor that open() handed out
// for one is still open on it, another open fails with EBUSY. Every other open passes through.
class ExclusiveDevices {
public:
    static ExclusiveDevices& Instance()
    {
        static ExclusiveDevices devices;
        return devices;
    }

    void Add(dev_t device)
    {
        const std::lock_guard<std::mutex> guard(lock);
        entries.push_back({device, -1});
    }
    void Remove(dev_t device)
    {
        const std::lock_guard<std::mutex> guard(lock);
        for (auto entry = entries.begin(); entry != entries.end(); ++entry) {
            if (entry->device == device) {
                entries.erase(entry);
                return;
            }
        }
    }

    int Open(const char* path, int flags, mode_t mode)
    {
        const std::lock_guard<std::mutex> guard(lock);
        Entry* entry = Find(path);
        if (entry != nullptr && StillOpen(*entry)) {
            errno = EBUSY;
            return -1;
        }
        const int descriptor = static_cast<int>(syscall(SYS_openat, AT_FDCWD, path, flags, mode));
        if (entry != nullptr && descriptor >= 0) {
            entry->descriptor = descriptor;
        }
        return descriptor;
    }

private:
    struct Entry {
        dev_t device;
        int descriptor; // the last one handed out for the device, -1 for none
    };

    Entry* Find(const char* path)
    {
        struct stat status {};
        if (entries.empty() || stat(path, &status) != 0 || !S_ISCHR(status.st_mode)) {
            return nullptr;
        }
        for (Entry& entry : entries) {
            if (entry.device == status.st_rdev) {
                return &entry;
            }
        }
        return nullptr;
    }

    // The descriptor may have been closed since, and its number given to something else.
    static bool StillOpen(const Entry& entry)
    {
        struct stat status {};
        return entry.descriptor >= 0 && fstat(entry.descriptor, &status) == 0 &&
               S_ISCHR(status.st_mode) && status.st_rdev == entry.device;
    }

    std::mutex lock;
    std::vector<Entry> entries;
};

dev_t DeviceNumber(const std::string& path)
{
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        throw std::runtime_error("no pseudo-terminal slave at " + path);
    }
    return status.st_rdev;
}

} // namespace

struct UsbTestChannel::Impl {
    int master = -1;
    std::string slavePath;
    dev_t slave = 0;
};

UsbTestChannel::UsbTestChannel(int) : impl(std::make_unique<Impl>())
{
    impl->master = OpenRawMaster();
    impl->slavePath = ptsname(impl->master);
    impl->slave = DeviceNumber(impl->slavePath);
    ExclusiveDevices::Instance().Add(impl->slave);
}

UsbTestChannel::~UsbTestChannel()
{
    ExclusiveDevices::Instance().Remove(impl->slave);
    Unplug();
}

std::wstring UsbTestChannel::DevicePath() const
{
    return quor::common::Utf8ToWide(impl->slavePath.data(), impl->slavePath.size());
}

std::vector<Bytes> UsbTestChannel::TakeWrittenPieces()
{
    std::vector<Bytes> pieces;
    pollfd request{impl->master, POLLIN, 0};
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
    if (write(impl->master, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        throw std::runtime_error("writing the pseudo-terminal failed");
    }
}

void UsbTestChannel::Unplug()
{
    if (impl->master >= 0) {
        close(impl->master);
        impl->master = -1;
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

extern "C" int open(const char* path, int flags, ...)
{
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list arguments;
        va_start(arguments, flags);
        mode = static_cast<mode_t>(va_arg(arguments, int));
        va_end(arguments);
    }
    return tp7xx::test::ExclusiveDevices::Instance().Open(path, flags, mode);
}
