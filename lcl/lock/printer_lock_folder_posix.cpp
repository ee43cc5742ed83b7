#include "lcl/lock/printer_lock_folder.h"

#include "common/log_and_throw.h"
#include "common/unicode.h"
#include "common/win32_error.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quor::lcl {
namespace {

using common::SafeHandle;

// Every user must be able to create files in a folder the library makes; the sticky bit keeps
// users from removing or renaming each other's.
constexpr mode_t FolderMode = 01777;
// Read and write for the group's members and root, nothing for anybody else.
constexpr mode_t GroupFileMode = 0660;
// Read and write for every user: the files the library makes in a folder for everybody.
constexpr mode_t SharedFileMode = 0666;
// Bounds two loops: the rounds of open and create in OpenOrCreate, and the temporary names Create
// tries.
constexpr int Attempts = 3;

std::wstring Wide(const std::string& text) { return common::Utf8ToWide(text.data(), text.size()); }

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

std::string OctalMode(mode_t mode)
{
    // The mask leaves at most four octal digits, so they fit with the terminator. The file type
    // bits are dropped: 0100640 gives "0640", and a folder's 043770 gives "3770".
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// The name of a user or group where the system knows one; only on the way to a refusal.
std::string UserName(uid_t uid)
{
    passwd entry{};
    passwd* found = nullptr;
    char buffer[1024];
    // The call returns its error instead of setting errno, and an unknown user is a return of 0
    // with found left null. Either way, as with an entry too long for the buffer, the name is
    // empty and callers show the number.
    if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) {
        return found->pw_name;
    }
    return {};
}

std::string GroupName(gid_t gid)
{
    group entry{};
    group* found = nullptr;
    char buffer[4096];
    if (getgrgid_r(gid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) {
        return found->gr_name;
    }
    return {};
}

std::string UserText(uid_t uid)
{
    const std::string name = UserName(uid);
    return "user " + std::to_string(uid) + (name.empty() ? "" : " (" + name + ")");
}

std::string GroupText(gid_t gid)
{
    const std::string name = GroupName(gid);
    return "group " + std::to_string(gid) + (name.empty() ? "" : " (" + name + ")");
}

// The group as a command takes it.
std::string GroupArgument(gid_t gid)
{
    const std::string name = GroupName(gid);
    return name.empty() ? std::to_string(gid) : name;
}

// Called for modes that are not a regular file's; what is left after the four tests is a character
// or block device.
std::string KindOf(mode_t mode)
{
    if (S_ISDIR(mode)) {
        return "a folder";
    }
    if (S_ISLNK(mode)) {
        return "a symbolic link";
    }
    if (S_ISFIFO(mode)) {
        return "a FIFO";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    return "a device node";
}

// The errno travels as the code of a Win32Error, so callers of the lock see one type of error on
// every refusal. Callers save errno first, since building the message may change it.
[[noreturn]] void Refuse(int error, const std::string& message)
{
    common::LogAndThrow(common::Win32Error(static_cast<std::uint32_t>(error), Wide(message),
                                           L"PrinterAccessSynchronizer()"));
}

// How root makes the folder anew, as the package or the library would have made it.
std::string RemakeFolder(const std::string& path)
{
    // The modes must stay ones that Check accepts: 3770 has the sticky and setgid bits a group's
    // folder needs, and 1777 has the sticky bit a folder open to everybody needs.
    if (path == PrinterLockFolder::MachineFolder) {
        return "as root: make it anew as the package's tmpfiles entry does (rm -rf " +
               Quoted(path) + " && install -d -o root -g lp -m 3770 " + Quoted(path) + ")";
    }
    return "as root: make it anew (rm -rf " + Quoted(path) + " && install -d -m 1777 " +
           Quoted(path) + ")";
}

// What a user outside the folder's group is told.
std::string JoinGroup(gid_t group, uid_t caller)
{
    // The advice ends with a new login because a running session keeps the group list it started
    // with.
    const std::string user = UserName(caller);
    return "only root and the members of its " + GroupText(group) +
           " may use printers: as root, add this user to it (usermod -aG " + GroupArgument(group) +
           " " + (user.empty() ? std::to_string(caller) : user) + ") and log in again";
}

[[noreturn]] void RefuseFolder(int error, const std::string& path, const std::string& problem,
                               const std::string& fix)
{
    Refuse(error, "the lock folder " + path + " " + problem + "; " + fix);
}

// Writes at explicit offsets, starting at 0, and goes on after a short write: if 3 of 8 bytes were
// written, the next call writes 5 bytes at offset 3. Empty content succeeds without a system call.
// On failure errno holds the reason.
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
            // A write of zero bytes sets no errno, but Create takes its error from there and reads
            // 0 as success.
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
    // Atomic because threads may create files at once. Process 4711 gets ".4711.0.new", then
    // ".4711.1.new"; a forked child inherits the count but has another process number.
    static std::atomic<unsigned> counter{0};
    return "." + std::to_string(getpid()) + "." + std::to_string(counter++) + ".new";
}

// Puts the written file in place under its name, never over a file that is there already: the
// file has one name at every moment. False with errno EEXIST when another process was first.
bool MoveIntoPlace(int folder, const std::string& temporary, const std::string& name)
{
    if (renameat2(folder, temporary.c_str(), folder, name.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    // Any other error, EEXIST among them, goes back to Create in errno.
    if (errno != EINVAL) {
        return false;
    }
    // A file system that cannot rename without replacing: a link and an unlink, and for a
    // moment two names, which a process that opens the file just then refuses.
    return linkat(folder, temporary.c_str(), folder, name.c_str(), 0) == 0;
}

} // namespace

std::string ErrnoText(int error)
{
    return common::WideToUtf8(common::Win32Error::CodeText(static_cast<std::uint32_t>(error)));
}

void RefuseLockFile(int error, const char* role, const std::string& path,
                    const std::string& problem)
{
    Refuse(error, std::string("the ") + role + " " + path + " " + problem +
                      "; as root: remove it (rm " + Quoted(path) +
                      "), the next lock makes it anew");
}

// Uses lstat, so a symbolic link at the machine path counts as present even if it leads nowhere.
// It is then chosen, and the constructor refuses it, instead of the fallback being used silently.
std::string PrinterLockFolder::Choose(const std::string& machine, const std::string& fallback)
{
    struct stat status {};
    return lstat(machine.c_str(), &status) == 0 ? machine : fallback;
}

std::string PrinterLockFolder::ForProcess()
{
    const char* named = secure_getenv(TestFolderVariable);
    if (named != nullptr && *named != '\0') {
        return named;
    }
    return Choose(MachineFolder, FallbackFolder);
}

PrinterLockFolder::PrinterLockFolder(std::string folderPath)
    : path(std::move(folderPath)), caller(geteuid())
{
    // Making the folder first and accepting EEXIST leaves no gap between a look and the making
    // when two processes start together. Only the one that made it sets the mode below; a folder
    // that was there keeps its own.
    const bool created = mkdir(path.c_str(), FolderMode) == 0;
    if (!created && errno != EEXIST) {
        const int error = errno;
        RefuseFolder(error, path, "cannot be made: " + ErrnoText(error), RemakeFolder(path));
    }
    folder = SafeHandle(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.IsOpen()) {
        const int error = errno;
        struct stat status {};
        // Without a descriptor the folder's group can only be read by its path. It is needed to
        // tell the user which group to join.
        if (error == EACCES && lstat(path.c_str(), &status) == 0) {
            RefuseFolder(error, path, "cannot be opened: " + ErrnoText(error),
                         JoinGroup(status.st_gid, caller));
        }
        if (error == ENOTDIR) {
            RefuseFolder(error, path, "is not a folder (a symbolic link is not followed)",
                         RemakeFolder(path));
        }
        RefuseFolder(error, path, "cannot be opened: " + ErrnoText(error), RemakeFolder(path));
    }
    if (created) {
        fchmod(folder.Get(), FolderMode); // the umask narrowed mkdir's mode
    }
    // Sets kind and group, which later checks and creations of files rely on.
    Check();
    // The first call only asks for the count. If the list no longer matches it at the second call,
    // the list is dropped and just the effective group remains, which makes CheckFile stricter,
    // not looser. That group is added separately because getgroups need not include it.
    const int groups = getgroups(0, nullptr);
    callerGroups.resize(groups > 0 ? static_cast<std::size_t>(groups) : 0);
    if (groups > 0 && getgroups(groups, callerGroups.data()) != groups) {
        callerGroups.clear();
    }
    callerGroups.push_back(getegid());
    // Shared, so every process can hold it; a cleaner that holds it this moment only means this
    // process is not counted, which is no reason to fail.
    flock(folder.Get(), LOCK_SH | LOCK_NB);
}

void PrinterLockFolder::Check()
{
    struct stat status {};
    if (fstat(folder.Get(), &status) != 0) {
        const int error = errno;
        RefuseFolder(error, path, "cannot be examined: " + ErrnoText(error), RemakeFolder(path));
    }
    const bool othersWrite = (status.st_mode & S_IWOTH) != 0;
    const bool groupWrites = (status.st_mode & S_IWGRP) != 0;
    // A folder everybody may write is everybody's, whoever made it first (see FileMode).
    const bool madeForEverybody = (status.st_mode & 07777) == FolderMode;
    if (status.st_uid != 0 && status.st_uid != caller && !madeForEverybody) {
        RefuseFolder(EPERM, path,
                     "belongs to " + UserText(status.st_uid) + ", neither root nor this user (" +
                         std::to_string(caller) +
                         "), and is not a folder for everybody (mode "
                         "1777)",
                     RemakeFolder(path));
    }
    if ((othersWrite || groupWrites) && (status.st_mode & S_ISVTX) == 0) {
        RefuseFolder(EPERM, path,
                     "is writable by others without the sticky bit, so they could remove or "
                     "rename the lock files of others",
                     "as root: chmod +t " + Quoted(path));
    }
    if (groupWrites && !othersWrite && (status.st_mode & S_ISGID) == 0) {
        RefuseFolder(EPERM, path,
                     "is writable by its group without the setgid bit, so the files its members "
                     "make would not all belong to the group",
                     "as root: chmod g+s " + Quoted(path));
    }
    kind = othersWrite ? Kind::Shared : groupWrites ? Kind::Group : Kind::Private;
    group = status.st_gid;
}

SafeHandle PrinterLockFolder::OpenExisting(const std::string& name, int access, const char* role,
                                           std::size_t size) const
{
    SafeHandle file(openat(folder.Get(), name.c_str(),
                           access | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.IsOpen()) {
        const int error = errno;
        if (error == ENOENT) {
            return file;
        }
        RefuseUnopened(error, name, role);
    }
    CheckFile(file.Get(), name, role, size);
    return file;
}

// The open has already failed, so this look at the name only words the message. If the name is
// gone by now, the plain error text is used.
void PrinterLockFolder::RefuseUnopened(int error, const std::string& name, const char* role) const
{
    struct stat status {};
    const bool seen = fstatat(folder.Get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
    if (error == ELOOP || (seen && S_ISLNK(status.st_mode))) {
        RefuseLockFile(error, role, PathOf(name), "is a symbolic link, which is never followed");
    }
    if (seen && !S_ISREG(status.st_mode)) {
        RefuseLockFile(error, role, PathOf(name),
                       "is " + KindOf(status.st_mode) + ", not a regular file");
    }
    std::string problem = "cannot be opened: " + ErrnoText(error);
    if (seen) {
        problem += " (it belongs to " + UserText(status.st_uid) + " and " +
                   GroupText(status.st_gid) + ", mode " + OctalMode(status.st_mode) + ")";
    }
    RefuseLockFile(error, role, PathOf(name), problem);
}

void PrinterLockFolder::CheckFile(int file, const std::string& name, const char* role,
                                  std::size_t size) const
{
    const std::string filePath = PathOf(name);
    struct stat status {};
    if (fstat(file, &status) != 0) {
        const int error = errno;
        RefuseLockFile(error, role, filePath, "cannot be examined: " + ErrnoText(error));
    }
    if (!S_ISREG(status.st_mode)) {
        RefuseLockFile(EINVAL, role, filePath,
                       "is " + KindOf(status.st_mode) + ", not a regular file");
    }
    if (status.st_nlink != 1) {
        RefuseLockFile(EMLINK, role, filePath,
                       "has " + std::to_string(status.st_nlink) +
                           " names (hard links), so it may be another file linked in");
    }
    if (kind == Kind::Group) {
        if (status.st_gid != group) {
            RefuseLockFile(EPERM, role, filePath,
                           "belongs to " + GroupText(status.st_gid) + ", not the folder's " +
                               GroupText(group));
        }
        if ((status.st_mode & 07777) != GroupFileMode) {
            RefuseLockFile(EPERM, role, filePath,
                           "has mode " + OctalMode(status.st_mode) +
                               " where the folder's files have mode 0660 (read and write for " +
                               GroupText(group) + " only)");
        }
    } else if (kind != Kind::Shared || (status.st_mode & 07777) != SharedFileMode) {
        if (status.st_uid != 0 && status.st_uid != caller) {
            RefuseLockFile(EPERM, role, filePath,
                           "belongs to " + UserText(status.st_uid) +
                               ", neither root nor this user (" + std::to_string(caller) + ")" +
                               (kind == Kind::Shared
                                    ? ", and has mode " + OctalMode(status.st_mode) +
                                          " where the library makes it 0666"
                                    : std::string()));
        }
        if (status.st_gid != group && !IsCallersGroup(status.st_gid)) {
            RefuseLockFile(EPERM, role, filePath,
                           "belongs to " + GroupText(status.st_gid) +
                               ", neither the folder's group nor one of this user's");
        }
    }
    if (status.st_size != static_cast<off_t>(size)) {
        RefuseLockFile(EINVAL, role, filePath,
                       "is " + std::to_string(status.st_size) + " bytes long, not " +
                           std::to_string(size));
    }
}

bool PrinterLockFolder::IsCallersGroup(gid_t candidate) const
{
    for (const gid_t own : callerGroups) {
        if (own == candidate) {
            return true;
        }
    }
    return false;
}

mode_t PrinterLockFolder::FileMode() const
{
    if (kind == Kind::Group) {
        return GroupFileMode;
    }
    // In a folder for everybody the files are everybody's, whoever made them (and whatever
    // their umask), so that one user's ordinary use never refuses another; in a folder of its
    // own a user's files are its own.
    return kind == Kind::Shared ? SharedFileMode : 0600;
}

SafeHandle PrinterLockFolder::OpenOrCreate(const std::string& name, int access, const char* role,
                                           const std::string& content, std::size_t size) const
{
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        SafeHandle file = OpenExisting(name, access, role, size);
        if (file.IsOpen()) {
            return file;
        }
        Create(name, role, content, size);
    }
    RefuseLockFile(ENOENT, role, PathOf(name), "is removed as soon as it is made");
}

std::string PrinterLockFolder::PathOf(const std::string& name) const { return path + "/" + name; }

void PrinterLockFolder::Create(const std::string& name, const char* role,
                               const std::string& content, std::size_t size) const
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
        const int error = errno;
        if (error == EACCES && kind == Kind::Group) {
            RefuseFolder(error, path, "takes no new file: " + ErrnoText(error),
                         JoinGroup(group, caller));
        }
        RefuseLockFile(error, role, PathOf(temporary), "cannot be made: " + ErrnoText(error));
    }
    int error = 0;
    // The rest beyond the content is a hole: zeros that take no room until written.
    if (fchmod(file.Get(), FileMode()) != 0 || !WriteAll(file.Get(), content) ||
        ftruncate(file.Get(), static_cast<off_t>(size)) != 0 ||
        !MoveIntoPlace(folder.Get(), temporary, name)) {
        error = errno;
    }
    unlinkat(folder.Get(), temporary.c_str(), 0);
    // EEXIST: another process made it first, as complete as this one would have been.
    if (error != 0 && error != EEXIST) {
        RefuseLockFile(error, role, PathOf(name), "cannot be made: " + ErrnoText(error));
    }
}

} // namespace quor::lcl
