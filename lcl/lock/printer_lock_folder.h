#pragma once
// The folder of the printer lock's table (Linux), and the checks that decide which of its files
// may be trusted (lcl/lock/README.md has the threat model). Whoever may create, remove or rename
// the files of the folder can deny printers to the others or let somebody in beside a holder,
// so the folder is used only when nobody but its owner may swap its files (the sticky bit where
// others may write it) and it belongs to root or to the caller, or is a folder for everybody
// (mode 1777, as the library makes it where the package did not), and each file only when
// - it is a regular file with one name (no symbolic link, hard link, FIFO or folder) and the
//   expected size;
// - in a folder of a group (writable by its group, not by others; setgid, so every file made in
//   it belongs to the group): it belongs to that group and has mode 0660, so that only the
//   group's members and root can open it, lock it or hold it. Its owner is whichever member
//   made it: nobody else can create files there;
// - in a folder for everybody: it has mode 0666, as the library makes it there for every user,
//   whoever made it; or it belongs to root or the caller and to the folder's group or one of
//   the caller's. Any other user's file (mode 0600, say) could be made unreadable by that user;
// - in a folder of the caller's own: it belongs to root or the caller, and to the folder's group
//   or one of the caller's.
// The files are opened relative to the checked descriptor, never through a link, and without
// waiting (a FIFO must not keep the open waiting for a writer).
//
// The folder is held with a shared flock for as long as this object lives: age-based cleaners
// (systemd-tmpfiles) skip a folder that somebody has locked, and a table removed while a process
// keeps it open would be a lock nobody else sees.
//
// Every refusal raises a logged Win32Error with the source "PrinterAccessSynchronizer()" and a
// message that names the folder or file, what is wrong with it and how to mend it.
#include "common/safe_handle.h"

#include <cstddef>
#include <string>
#include <sys/types.h>
#include <vector>

namespace quor::lcl {

class PrinterLockFolder {
public:
    // The folder root makes at boot for the members of the printer group (the package's tmpfiles
    // entry), and the one the library uses where there is none (a build run by hand).
    static constexpr const char* MachineFolder = "/run/tp7xx-locks";
    static constexpr const char* FallbackFolder = "/tmp/tp7xx-locks";
    // machine when anything by that name exists (only root can make it, and a wrong one is
    // refused with its fix rather than passed over), fallback otherwise.
    static std::string Choose(const std::string& machine, const std::string& fallback);
    // For tests only: a folder of their own instead of the machine's, so that they depend
    // neither on the machine's folder nor on each other's locks. It passes every check a
    // folder passes (a program that sets it only leaves the other programs' lock), and a
    // program running with more rights than its caller's (setuid, setgid) never reads it.
    static constexpr const char* TestFolderVariable = "TP7XX_TEST_LOCK_FOLDER";
    // The folder a process uses: the one TestFolderVariable names where it is set and not
    // empty, else Choose(MachineFolder, FallbackFolder).
    static std::string ForProcess();

    // Opens the folder, creating it (mode 1777) when it is missing.
    explicit PrinterLockFolder(std::string path);

    // The existing file name in the folder, opened with access (O_RDONLY or O_RDWR) and checked
    // to be a file of this folder size bytes long; empty when there is none. role ("lock
    // table") names it in messages.
    common::SafeHandle OpenExisting(const std::string& name, int access, const char* role,
                                    std::size_t size) const;
    // The file name, created when it is missing: content followed by zeros up to size, written
    // and given its mode under a private name first, then renamed into place, so that no process
    // ever sees it half written, with the creator's umask, or with a second name.
    common::SafeHandle OpenOrCreate(const std::string& name, int access, const char* role,
                                    const std::string& content, std::size_t size) const;

    // name inside the folder, for messages.
    std::string PathOf(const std::string& name) const;
    const std::string& Path() const { return path; }

private:
    enum class Kind {
        Group,   // writable by its group: the group's members share it
        Shared,  // writable by everybody (sticky): the files are everybody's (mode 0666)
        Private, // writable by its owner only
    };

    void Check();
    void CheckFile(int file, const std::string& name, const char* role, std::size_t size) const;
    [[noreturn]] void RefuseUnopened(int error, const std::string& name, const char* role) const;
    bool IsCallersGroup(gid_t group) const;
    mode_t FileMode() const;
    void Create(const std::string& name, const char* role, const std::string& content,
                std::size_t size) const;

    std::string path;
    common::SafeHandle folder;
    Kind kind = Kind::Private;
    gid_t group = 0;
    uid_t caller = 0;
    std::vector<gid_t> callerGroups;
};

// Logs "PrinterAccessSynchronizer(): Win32Error: the <role> <path> <problem>; as root: remove it
// ..." and raises the error (error is the errno value it carries).
[[noreturn]] void RefuseLockFile(int error, const char* role, const std::string& path,
                                 const std::string& problem);

// "EACCES (Permission denied)", for messages.
std::string ErrnoText(int error);

} // namespace quor::lcl
