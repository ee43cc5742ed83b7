#pragma once
// A scoped, machine-wide lock per print-queue name: a printer must never carry two
// conversations at once, from any process of any user or session. Constructing the object takes
// the lock or raises; destroying it gives the lock back.
//
// On Windows the lock is the named auto-reset event "Global\QUOR.Tp7xxSync." + queue name. On
// Linux it is an exclusive flock on a file named after the queue name in a machine-wide folder;
// the kernel drops it when the holding process dies. On both the lock is not re-entrant: a
// second object for the same name, also in the same thread, waits for its time-out and raises.
#include "common/safe_handle.h"
#include "lcl/device_info.h"

#include <cstdint>
#include <string>

namespace quor::lcl {

class PrinterAccessSynchronizer {
public:
    // Waits at most timeout milliseconds. Raises PrinterBuzyException "Unable to acquire '%s'
    // event" (the full event name) when the lock stays taken, Win32Error when the system refuses
    // the lock object (on Windows, a queue name with a backslash).
    PrinterAccessSynchronizer(const DeviceInfo& printer, std::uint32_t timeout);
    ~PrinterAccessSynchronizer();
    PrinterAccessSynchronizer(const PrinterAccessSynchronizer&) = delete;
    PrinterAccessSynchronizer& operator=(const PrinterAccessSynchronizer&) = delete;

    // "Global\QUOR.Tp7xxSync." followed by the queue name, unchanged. Logs read alike on both
    // systems because both name the lock by this text.
    static std::wstring EventName(const std::wstring& printerName);

    // Where the lock files live on systems without named events; shared by every user.
    static constexpr const char* LockFolder = "/tmp/tp7xx-locks";
    // The lock file's name for a queue name: a single path component on every input. Bytes of
    // the UTF-8 name outside [A-Za-z0-9._-] (and a leading '.') are percent-encoded, so "/",
    // "..", "\" never reach the file system as a path; a name too long for one component is
    // shortened and made unique by a hash.
    static std::string LockFileName(const std::wstring& printerName);

private:
    common::OsHandle handle;
};

} // namespace quor::lcl
