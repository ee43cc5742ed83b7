#pragma once
// A scoped, machine-wide lock per print-queue name: a printer must never carry two
// conversations at once, from any process of any user or session. Constructing the object takes
// the lock or raises; destroying it gives the lock back. The lock is not re-entrant: a second
// object for the same name, also in the same thread, waits for its time-out and raises.
//
// Windows. The lock is the named auto-reset event "Global\QUOR.Tp7xxSync." + queue name, with
// the name, access rights and meaning other programs on the machine may rely on (signalled means
// free). An event cannot tell anybody that its holder died, so two named mutexes stand beside
// it, used by this library only: "Global\QUOR.Tp7xxTurn." + queue name, which our callers own
// while they wait for the event and hold it, and "Global\QUOR.Tp7xxHeld." + queue name, which
// they own only while the event is theirs. The system marks a mutex abandoned when its owner
// dies, so the next caller learns from the turn mutex that the caller before it died, and from
// the held mutex whether it died holding the event; then it takes the event over (taking a
// signal that may have been left) instead of waiting for a signal that never comes. A caller
// that died while it was still waiting for the event (held by another program) left nothing to
// take over, and the next one waits for the event as usual. The turn mutex is recursive within
// a thread, the event is not: a second object in the same thread passes the turn and then waits
// for the event until its time-out.
// The mutexes' handles are kept between calls in a bounded cache (PrinterEntryCache), so that
// a call opens and closes only the event, as other programs do; a kept handle changes nothing
// for a dead holder (the system marks a mutex abandoned whoever has it open). The event is not
// kept: a program that died holding it leaves it to be removed with its last handle, and a
// handle kept here would keep it taken. A printer nobody holds or waits for is taken with one
// wait for all three objects at once; under contention the turn comes first, then the event and
// the held mutex together (so the held mutex is never ours without the event). Giving back
// takes three calls (the event, then each mutex), and nothing cheaper says what the mutexes say:
// only an object the kernel marks when its owner dies tells that a holder died, and a section of
// shared memory in the global namespace cannot be made by every user.
//
// Linux. Three layers, each for one thing the kernel's file lock alone does not give:
// - the file lock (flock) on "QUOR.Tp7xxSync." + escaped queue name in the lock folder
//   (PrinterLockFolder: /run/tp7xx-locks where the package made it, else /tmp/tp7xx-locks)
//   decides who talks to the printer. The kernel drops it when its holder dies, no other user
//   can break it, a read-only descriptor is enough, and processes that only know this file are
//   excluded as before;
// - a priority-inheritance futex word in "QUOR.Tp7xxTurn." + escaped queue name (the turn file)
//   orders and wakes the processes: the kernel queues its waiters in the order they came, wakes
//   them at their deadline, and hands the word straight to the first waiter when it is given
//   back (a caller that asks again at once queues behind) or its owner dies (with nobody
//   waiting, the next caller finds the owner gone and clears the word). The word is taken first
//   and the file lock after it, then given back in the opposite order;
// - in each process, a queue of its threads per queue name (TurnQueue): threads share the
//   process's cached descriptor, whose file lock cannot tell them apart, so they take turns in
//   the order they asked before one of them goes to the word.
// Every user who may lock printers may write the turn file, so nothing trusts the word: this
// process never reads or writes it through memory, only through futex calls, which check it and
// fail with an error on a file someone truncated where a plain access would fault the process.
// (A process-shared pthread mutex there would also keep list pointers that its owner's C library
// follows.) A word that is unusable, or names an owner that is gone, costs order or time, never
// exclusion: see PrinterLock. Which users may lock printers at all, and which files are trusted,
// is the folder's matter: lcl/lock/README.md.
// The folder descriptor (with its checks), the descriptors and the mapping of each queue name
// are opened once and kept in a bounded cache (PrinterLocks), so an uncontended lock costs four
// system calls (futex lock, flock, flock, futex unlock) and no heap allocation. The futex pair
// could be avoided only by touching the shared word from user space, which would let any user
// who may lock printers crash every process that holds a mapping of it by truncating the file.
#include "lcl/device_info.h"

#ifdef _WIN32
#include "common/safe_handle.h"
#include "lcl/lock/printer_entry_cache.h"
#else
#include "lcl/lock/held_printer_lock.h"
#endif

#include <cstdint>
#include <optional>
#include <string>

namespace quor::lcl {

class PrinterAccessSynchronizer {
    // Made by this class alone: only TryAcquire makes an object that may hold nothing.
    class Attempt {
        explicit Attempt() = default;
        friend class PrinterAccessSynchronizer;
    };

public:
    // Waits at most timeout milliseconds; 0 tries without waiting. Raises PrinterBuzyException
    // when the lock stays taken: on Windows "Unable to acquire '%s' event" (the full event name),
    // on Linux "Unable to acquire the lock file '%s' within %u ms" (its path and the time-out).
    // Raises Win32Error when the system refuses the lock object (on Windows, a queue name with a
    // backslash; on Linux, a lock folder or file that fails its checks: the message names it,
    // says what is wrong and how to mend it).
    PrinterAccessSynchronizer(const DeviceInfo& printer, std::uint32_t timeout);
    // TryAcquire's: takes the lock if it is free now, and otherwise holds nothing.
    PrinterAccessSynchronizer(const DeviceInfo& printer, Attempt);
    ~PrinterAccessSynchronizer();
    PrinterAccessSynchronizer(const PrinterAccessSynchronizer&) = delete;
    PrinterAccessSynchronizer& operator=(const PrinterAccessSynchronizer&) = delete;

    // The lock taken without waiting, for an event loop that tries a busy printer again later
    // (the fleet engine): true with the lock in `lock` when it was free, false with `lock` empty
    // when another holder has it. A busy printer is no error here: nothing is raised and nothing
    // is logged for it, so a printer that another program holds for minutes costs the loop no
    // error line per try. It takes no place among the printer's waiters: a printer that others
    // wait for goes to them first. Raises what the constructor raises for a lock object the
    // system refuses (on Linux, a lock folder or file that fails its checks; a descriptor or
    // handle the system has none left for).
    static bool TryAcquire(const DeviceInfo& printer,
                           std::optional<PrinterAccessSynchronizer>& lock);

    // "Global\QUOR.Tp7xxSync." followed by the queue name, unchanged. Logs read alike on both
    // systems because both name the lock by this text.
    static std::wstring EventName(const std::wstring& printerName);

    // The lock file's name for a queue name: a single path component on every input. Bytes of
    // the UTF-8 name outside [A-Za-z0-9._-] (and a leading '.') are percent-encoded, so "/",
    // "..", "\" never reach the file system as a path; a name too long for one component is
    // shortened and made unique by a hash.
    static std::string LockFileName(const std::wstring& printerName);
    // The turn file beside it, escaped the same way; its prefix keeps it apart from every lock
    // file name.
    static std::string TurnFileName(const std::wstring& printerName);

private:
    // Takes the lock within timeout milliseconds, or holds nothing when it stays taken.
    PrinterAccessSynchronizer(const DeviceInfo& printer, std::uint32_t timeout, Attempt);

    bool Held() const;
    [[noreturn]] static void RaiseBusy(const std::wstring& printerName, std::uint32_t timeout);

#ifdef _WIN32
public:
    // How many printers' mutexes (two handles each) are kept while nobody holds them.
    static std::size_t KeptPrinterBound();

private:
    struct Mutexes;
    // The turn mutex's and the held mutex's handles, kept between calls.
    static PrinterEntryCache<Mutexes>& KeptMutexes();

    // The wait for the turn, then for the event and the held mutex; false when they stayed
    // taken for the time-out.
    bool Enter(std::uint32_t timeout);

    common::SafeHandle event;
    PrinterEntryCache<Mutexes>::Lease mutexes;
    bool held = false;
#else
    HeldPrinterLock lock;
#endif
};

} // namespace quor::lcl
