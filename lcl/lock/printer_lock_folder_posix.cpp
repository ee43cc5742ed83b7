#include "lcl/lock/printer_lock_folder.h"

#include "common/log.h"
#include "common/unicode.h"
#include "common/win32_error.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quor::lcl {
namespace {

using common::SafeHandle;

// Every user must be able to create files in it; the sticky bit keeps users from removing or
// renaming each other's.
constexpr mode_t FolderMode = 01777;
constexpr mode_t FileMode = 0666;
constexpr int Attempts = 3;

std::wstring Wide(const std::string& text) { return common::Utf8ToWide(text.data(), text.size()); }

void CheckFolder(int folder, const std::string& path)
{
    struct stat status {};
    if (fstat(folder, &status) != 0) {
        RefuseLockPath(errno, path, "cannot be examined");
    }
    if (status.st_uid != 0 && status.st_uid != geteuid()) {
        RefuseLockPath(EPERM, path,
                       "belongs to user " + std::to_string(status.st_uid) +
                           ", neither root nor this user (" + std::to_string(geteuid()) + ")");
    }
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (status.st_mode & S_ISVTX) == 0) {
        RefuseLockPath(EPERM, path, "is writable by others without the sticky bit");
    }
}

bool WriteAll(int file, const std::string& content)
{
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t written =
            pwrite(file, content.data() + done, content.size() - done, static_cast<off_t>(done));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            errno = written == 0 ? EIO : errno;
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

// A name of this process that no lock or turn file has: those never begin with '.'.
std::string TemporaryName()
{
    static std::atomic<unsigned> counter{0};
    return "." + std::to_string(getpid()) + "." + std::to_string(counter++) + ".new";
}

} // namespace

void RefuseLockPath(int error, const std::string& path, const std::string& why)
{
    const common::Win32Error refused(static_cast<std::uint32_t>(error),
                                     L"PrinterAccessSynchronizer()");
    common::Log::LogError(L"%s: %s: %s: %s %s", refused.Source().c_str(),
                          refused.ExceptionName().c_str(), refused.Message().c_str(),
                          Wide(path).c_str(), Wide(why).c_str());
    throw refused;
}

PrinterLockFolder::PrinterLockFolder(std::string folderPath) : path(std::move(folderPath))
{
    const bool created = mkdir(path.c_str(), FolderMode) == 0;
    if (!created && errno != EEXIST) {
        RefuseLockPath(errno, path, "cannot be created");
    }
    folder = SafeHandle(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.IsOpen()) {
        const int error = errno;
        RefuseLockPath(error, path,
                       error == ENOTDIR ? "is not a folder (a symbolic link is not followed)"
                                        : "cannot be opened");
    }
    if (created) {
        fchmod(folder.Get(), FolderMode); // the umask narrowed mkdir's mode
    }
    CheckFolder(folder.Get(), path);
    // Shared, so every process can hold it; a cleaner that holds it this moment only means this
    // process is not counted, which is no reason to fail.
    flock(folder.Get(), LOCK_SH | LOCK_NB);
}

SafeHandle PrinterLockFolder::OpenExisting(const std::string& name, int access) const
{
    // O_NONBLOCK: a FIFO planted under the name must not keep the open waiting for a writer.
    SafeHandle file(
        openat(folder.Get(), name.c_str(), access | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.IsOpen()) {
        const int error = errno;
        if (error == ENOENT) {
            return file;
        }
        RefuseLockPath(error, PathOf(name),
                       error == ELOOP ? "is a symbolic link, which is not followed"
                                      : "cannot be opened");
    }
    struct stat status {};
    if (fstat(file.Get(), &status) != 0) {
        RefuseLockPath(errno, PathOf(name), "cannot be examined");
    }
    if (!S_ISREG(status.st_mode)) {
        RefuseLockPath(EINVAL, PathOf(name), "is not a regular file");
    }
    return file;
}

SafeHandle PrinterLockFolder::OpenOrCreate(const std::string& name, int access,
                                           const std::string& content) const
{
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        SafeHandle file = OpenExisting(name, access);
        if (file.IsOpen()) {
            return file;
        }
        Create(name, content);
    }
    RefuseLockPath(ENOENT, PathOf(name), "is removed as soon as it is made");
}

std::string PrinterLockFolder::PathOf(const std::string& name) const { return path + "/" + name; }

void PrinterLockFolder::Create(const std::string& name, const std::string& content) const
{
    std::string temporary;
    SafeHandle file;
    for (int attempt = 0; attempt < Attempts && !file.IsOpen(); ++attempt) {
        temporary = TemporaryName(); // one left by a dead process of the same number is skipped
        file = SafeHandle(openat(folder.Get(), temporary.c_str(),
                                 O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file.IsOpen() && errno != EEXIST) {
            break;
        }
    }
    if (!file.IsOpen()) {
        RefuseLockPath(errno, PathOf(temporary), "cannot be created");
    }
    int error = 0;
    if (fchmod(file.Get(), FileMode) != 0 || !WriteAll(file.Get(), content) ||
        linkat(folder.Get(), temporary.c_str(), folder.Get(), name.c_str(), 0) != 0) {
        error = errno;
    }
    unlinkat(folder.Get(), temporary.c_str(), 0);
    // EEXIST: another process made it first, as complete as this one would have been.
    if (error != 0 && error != EEXIST) {
        RefuseLockPath(error, PathOf(name), "cannot be created");
    }
}

} // namespace quor::lcl
