#include "lcl/printer_access_synchronizer.h"

#include "common/log.h"
#include "common/log_and_throw.h"
#include "common/wide_format.h"
#include "common/win32_error.h"
#include "lcl/tp_exception.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace quor::lcl {
namespace {

using common::LogAndThrow;
using common::Win32Error;

const wchar_t* const Source = L"PrinterAccessSynchronizer()";
constexpr auto PollInterval = std::chrono::milliseconds(10);
// Every user must be able to create and lock the files; the sticky bit keeps users from
// removing each other's.
constexpr mode_t FolderMode = 01777;
constexpr mode_t FileMode = 0666;

[[noreturn]] void RaiseSystemError(int error) { LogAndThrow(Win32Error(error, Source)); }

// Owns a descriptor while the constructor works; Release hands it on.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor()
    {
        if (fd >= 0) {
            close(fd);
        }
    }
    Descriptor(Descriptor&& other) noexcept : fd(other.Release()) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor& operator=(Descriptor&&) = delete;

    int Get() const { return fd; }
    int Release()
    {
        const int released = fd;
        fd = -1;
        return released;
    }

private:
    int fd;
};

Descriptor OpenLockFolder()
{
    const bool created = mkdir(PrinterAccessSynchronizer::LockFolder, FolderMode) == 0;
    if (!created && errno != EEXIST) {
        RaiseSystemError(errno);
    }
    // O_NOFOLLOW: a symbolic link planted in /tmp must not lead the locks elsewhere.
    Descriptor folder(open(PrinterAccessSynchronizer::LockFolder,
                           O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.Get() < 0) {
        RaiseSystemError(errno);
    }
    if (created) {
        fchmod(folder.Get(), FolderMode); // the umask narrowed mkdir's mode
    }
    return folder;
}

Descriptor OpenLockFile(const std::string& name)
{
    const Descriptor folder = OpenLockFolder();
    Descriptor file(
        openat(folder.Get(), name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, FileMode));
    if (file.Get() < 0) {
        RaiseSystemError(errno);
    }
    struct stat status {};
    if (fstat(file.Get(), &status) != 0) {
        RaiseSystemError(errno);
    }
    if (!S_ISREG(status.st_mode)) {
        RaiseSystemError(EINVAL);
    }
    if (status.st_uid == geteuid() && (status.st_mode & 0777) != FileMode) {
        fchmod(file.Get(), FileMode); // so that other users can lock it too
    }
    return file;
}

// Polls until the lock is taken (true) or the time is up (false).
bool TakeLock(int file, std::uint32_t timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
    while (flock(file, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) {
            continue;
        }
        if (errno != EWOULDBLOCK) {
            RaiseSystemError(errno);
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(PollInterval, deadline - now));
    }
    return true;
}

} // namespace

PrinterAccessSynchronizer::PrinterAccessSynchronizer(const DeviceInfo& printer,
                                                     std::uint32_t timeout)
    : handle(-1)
{
    // Each object opens the file itself: flock belongs to the open file description, so a
    // second object in the same thread waits like any other process.
    Descriptor file = OpenLockFile(LockFileName(printer.printerName));
    if (!TakeLock(file.Get(), timeout)) {
        const std::wstring eventName = EventName(printer.printerName);
        LogAndThrow(PrinterBuzyException(
            common::FormatToString(L"Unable to acquire '%s' event", eventName.c_str()), Source));
    }
    handle = file.Release();
}

PrinterAccessSynchronizer::~PrinterAccessSynchronizer()
{
    // Unlock explicitly: a forked child may still share the open file description.
    if (flock(handle, LOCK_UN) != 0) {
        common::Log::LogWarning(L"~PrinterAccessSynchronizer(): flock() failed: %s",
                                Win32Error::GetWin32ErrorText(errno).c_str());
    }
    if (close(handle) != 0) {
        common::Log::LogWarning(L"~PrinterAccessSynchronizer(): close() failed: %s",
                                Win32Error::GetWin32ErrorText(errno).c_str());
    }
}

} // namespace quor::lcl
