#pragma once
// A scoped, machine-wide lock per print-queue name: a printer must never carry two
// conversations at once, from any process of any user or session. Constructing the object takes
// the lock or raises; destroying it gives the lock back. The lock is not re-entrant: a second
// object for the same name, also in the same thread, waits for its time-out and raises.
//
// Windows. The lock is the named auto-reset event "Global\QUOR.Tp7xxSync." + queue name, with
// the name, the null DACL (every process of every user has full access) and the meaning other
// programs on the machine rely on (signalled means free). An event cannot tell anybody that its
// holder died, so a named mutex stands beside it, used by this library only:
// "Global\QUOR.Tp7xxHeld." + queue name, which our callers own only while the event is theirs:
// they take both in one wait, so the mutex is never ours without the event. The system marks a
// mutex abandoned when its owner dies, so the next caller (or a waiter) learns from it that a
// holder died holding the event, and takes the event over (taking a signal that may have been
// left) instead of waiting for a signal that never comes. Waiters queue for the mutex, whose
// waiters the system serves in the order they came and wakes when its owner dies; the first in
// line takes the event (its holder set it just before giving the mutex back). Both handles are
// kept between calls in a bounded cache (PrinterEntryCache): an uncontended lock is one wait for
// both, and giving back is two calls (the event, then the mutex: a holder that dies in between
// leaves the mutex abandoned, and the next caller takes the signal it gave back). A kept event
// handle is closed as soon as a call finds the event taken by somebody else, so that an event
// that a program of another make left taken when it died is removed by the system once every
// process has let go of it, as before.
//
// Linux. 32 tables in the lock folder (PrinterLockFolder: /run/tp7xx-locks where the package
// made it, else /tmp/tp7xx-locks), each for the printers whose names hash to it
// (PrinterLockTable), three layers, each for one thing the others do not give:
// - a byte-range lock of the table's open file description (F_OFD_SETLK) at the printer's
//   offset decides who talks to the printer. The kernel drops it when its holder dies, no other
//   user can break it, and nothing written into the file changes it;
// - a priority-inheritance futex word of the table (one of 4096, by a hash of the name) orders
//   and wakes the processes: the kernel queues its waiters in the order they came, wakes them at
//   their deadline, and hands the word straight to the first waiter when it is given back (a
//   caller that asks again at once queues behind) or its owner dies (with nobody waiting, the
//   next caller finds the owner gone and clears the word). The word is taken first and the byte
//   after it, then given back in the opposite order;
// - in each process, a queue of its threads per queue name (TurnQueue): threads share the
//   process's open file description of the table, whose byte locks cannot tell them apart, so
//   they take turns in the order they asked before one of them goes to the word.
// Every user who may lock printers may write the tables, so nothing trusts a word: this process
// never reads or writes it through memory, only through futex calls, which check it and fail
// with an error on a file someone truncated where a plain access would fault the process. A word
// that is unusable, or names an owner that is gone, costs order or time, never exclusion: see
// PrinterLock. Which users may lock printers at all, and which files are trusted, is the
// folder's matter: lcl/lock/README.md.
// The process keeps the folder's descriptor and a descriptor and a mapping of each table it has
// used (at most 33 descriptors), each opened on the first lock of one of its printers, whatever
// the number of printers; each printer's lock (PrinterLocks) is a little memory in a bounded
// cache, so an uncontended lock costs four system calls (futex lock, byte lock, byte unlock,
// futex unlock) and no heap allocation. The futex pair could be avoided only
// by touching the shared word from user space, which would let any user who may lock printers
// crash every process that holds a mapping of it by truncating the file.
#include "lcl/device_info.h"
#include "lcl/lock/held_printer_lock.h"

#include <cstddef>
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
    // on Linux "Unable to acquire the printer lock '%s' (in %s) within %u ms" (LockName, the
    // table's path and the time-out). Raises Win32Error when the system refuses the lock object
    // (on Windows, a queue name with a backslash; on Linux, a lock folder or table that fails its
    // checks: the message names it, says what is wrong and how to mend it).
    PrinterAccessSynchronizer(const DeviceInfo& printer, std::uint32_t timeout);
    // TryAcquire's: takes the lock if it is free now, and otherwise holds nothing.
    PrinterAccessSynchronizer(const DeviceInfo& printer, Attempt);
    PrinterAccessSynchronizer(const DeviceInfo& printer, PrinterLockHandle& kept, Attempt);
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
    // The same for a caller that tries one printer again and again (the fleet engine, once a
    // poll): kept, which the caller keeps for that printer and uses on one thread at a time,
    // finds the process's lock of the printer without looking its name up while the process
    // still keeps it. kept holds nothing open and keeps no printer in the process's cache.
    static bool TryAcquire(const DeviceInfo& printer, PrinterLockHandle& kept,
                           std::optional<PrinterAccessSynchronizer>& lock);

    // "Global\QUOR.Tp7xxSync." followed by the queue name, unchanged. Logs read alike on both
    // systems because both name the lock by this text.
    static std::wstring EventName(const std::wstring& printerName);

    // The lock's name in Linux messages: "QUOR.Tp7xxSync." and the queue name, its UTF-8 bytes
    // outside [A-Za-z0-9._-] (and a leading '.') percent-encoded, so that no queue name puts a
    // line break, a terminal escape or a path into a message; a name too long is shortened and
    // made unique by a hash.
    static std::string LockName(const std::wstring& printerName);

    // How many printers whose locks nobody holds the process keeps between calls (Linux: a
    // little memory each; Windows: the event's and the mutex's handles).
    static std::size_t KeptPrinterBound();

private:
    // Takes the lock within timeout milliseconds, or holds nothing when it stays taken.
    PrinterAccessSynchronizer(const DeviceInfo& printer, std::uint32_t timeout, Attempt);

    bool Held() const { return static_cast<bool>(lock); }

    HeldPrinterLock lock;
};

} // namespace quor::lcl
