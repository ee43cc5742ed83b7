#pragma once
// The folder of the printer lock files, shared by every user of the machine. A folder anybody
// could have put in place, or whose files anybody could remove or rename, could swap a lock
// file while another process holds it, so the folder is used only when it belongs to root or to
// the caller and is not writable by others unless the sticky bit keeps them from removing and
// renaming each other's files. Its files are opened relative to the checked descriptor, never
// through a symbolic link, and only when they are regular files.
//
// The folder is held with a shared flock for as long as this object lives: age-based cleaners
// (systemd-tmpfiles) skip a folder that somebody has locked, and a lock file removed while a
// process keeps it open would be a lock nobody else sees.
//
// Every failure raises a logged Win32Error with the source "PrinterAccessSynchronizer()" and
// the system's code; the error line also names the path and the reason.
#include "common/safe_handle.h"

#include <string>

namespace quor::lcl {

class PrinterLockFolder {
public:
    // Opens the folder, creating it (mode 1777) when it is missing.
    explicit PrinterLockFolder(std::string path);

    // The existing file name in the folder, opened with access (O_RDONLY or O_RDWR); empty when
    // there is none.
    common::SafeHandle OpenExisting(const std::string& name, int access) const;
    // The file name, created when it is missing: written and made mode 0666 (so that every user
    // can open it as it needs) under a private name first, then linked into place, so that no
    // process ever sees it half written or with the creator's umask.
    common::SafeHandle OpenOrCreate(const std::string& name, int access,
                                    const std::string& content) const;

    // name inside the folder, for messages.
    std::string PathOf(const std::string& name) const;

private:
    void Create(const std::string& name, const std::string& content) const;

    std::string path;
    common::SafeHandle folder;
};

// Logs "PrinterAccessSynchronizer(): Win32Error: <message>: <path> <why>" and raises the error.
[[noreturn]] void RefuseLockPath(int error, const std::string& path, const std::string& why);

} // namespace quor::lcl
