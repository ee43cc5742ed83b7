#pragma once
// The printer locks of this process, one per queue name: what each needs (two descriptors and a
// mapped page, see PrinterLock) is opened on first use and kept in a bounded cache
// (PrinterEntryCache), so that a lock taken again soon costs no opening, checking or allocating,
// and a process that locks any number of printers keeps the files of a bounded number of them.
// Closing a printer's files when nobody holds or waits for it loses nothing: its order is kept
// by the kernel in the turn word and its exclusion by the file lock, both in the files, which a
// later open finds as they are.
//
// A forked child forgets the entries its parent had: it shares their open files, and with them
// their file locks, so a child and its parent would not exclude each other. It opens its own
// on first use. A lock held across fork stays the parent's: the child's copy gives nothing back.
#include "common/safe_handle.h"
#include "lcl/lock/held_printer_lock.h"
#include "lcl/lock/printer_entry_cache.h"
#include "lcl/lock/printer_lock_folder.h"
#include "lcl/lock/printer_turn_word.h"
#include "lcl/lock/turn_queue.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace quor::lcl {

// One printer's lock as this process sees it: its threads take turns (TurnQueue), the turn
// holder queues with the other processes for the printer's turn word, and the word's owner
// takes the file lock, which is what admits it to the printer.
class PrinterLock {
public:
    using Deadline = std::chrono::steady_clock::time_point;

    // Opens the printer's lock file (read-only) and turn file in folder, creating those that are
    // missing. Looks before it creates: a planted file that fails its checks raises with nothing
    // new in the folder.
    static std::unique_ptr<PrinterLock> Open(const PrinterLockFolder& folder,
                                             const std::wstring& printerName);
    PrinterLock(common::SafeHandle lockFile, std::string lockPath, PrinterTurnWord word);
    PrinterLock(const PrinterLock&) = delete;
    PrinterLock& operator=(const PrinterLock&) = delete;

    // True when the caller holds the printer; false when it stayed taken until the deadline. A
    // deadline that has passed tries once and waits for nothing but the system calls.
    bool Acquire(Deadline deadline);
    void Release();
    // Closes the files in a forked child, which must not use its parent's.
    void Abandon();

private:
    bool TakePrinter(Deadline deadline);
    bool TakeFileLockInTurn(Deadline deadline);
    bool TryFileLock();
    bool WaitForFileLock(Deadline deadline);
    void UnlockFile();

    TurnQueue turns;
    common::SafeHandle lockFile;
    std::string lockPath;
    PrinterTurnWord word;
    // Whether the holder took the word; it holds the printer without it when the word is
    // unusable or was kept by an owner that does not hold the printer.
    bool ordered = false;
};

class PrinterLocks {
public:
    // What a printer's lock keeps open between calls.
    static constexpr int DescriptorsPerPrinter = 2;
    static constexpr int PagesPerPrinter = 1;

    // The folder is opened and checked on the first Acquire, and again after a failure.
    // cacheBound says how many printers' files to keep (asked whenever a printer is added).
    explicit PrinterLocks(std::string folderPath, std::size_t (*cacheBound)() = DefaultCacheBound);
    PrinterLocks(const PrinterLocks&) = delete;
    PrinterLocks& operator=(const PrinterLocks&) = delete;

    // The process's own, on the folder PrinterLockFolder::Choose picks when it is first used.
    static PrinterLocks& ForProcess();

    // The printers whose files are kept while nobody holds them: a sixteenth of the soft
    // descriptor limit (so at most an eighth of the descriptors), at least 16 and at most 4096;
    // 64 printers under the usual limit of 1024.
    static std::size_t DefaultCacheBound();
    // Raises the process's bound by this many printers, for a caller that has counted their
    // descriptors in its own budget (the fleet engine, for the printers whose locks it opens
    // ahead of their polls), so that those stay open; never beyond half the descriptors, never
    // lowered.
    static void KeepMore(std::size_t printers);

    // Waits at most timeout milliseconds; empty when the lock stayed taken. Raises the logged
    // Win32Error of a folder or file that fails its checks. Opening a printer's files never
    // waits for another printer's opening. The held lock must be given back on the thread that
    // took it.
    HeldPrinterLock Acquire(const std::wstring& printerName, std::uint32_t timeout);
    // Acquire without waiting: for an event loop that tries a busy printer again later. Costs
    // system calls only (two to take a free printer, two to give it back, two to find it busy),
    // never a wait for another holder. It takes no place in the printer's queue: a printer that
    // others wait for goes to them first.
    HeldPrinterLock TryAcquire(const std::wstring& printerName);

    // The printer's lock file, for messages.
    std::string LockFilePath(const std::wstring& printerName) const;
    const std::string& FolderPath() const { return folderPath; }
    // How many printers' files are open now.
    std::size_t CachedPrinters() const { return cache.Size(); }

private:
    std::shared_ptr<const PrinterLockFolder> Folder();
    void ForgetInherited();

    static void BeforeFork();
    static void AfterForkInParent();
    static void AfterForkInChild();

    const std::string folderPath;
    std::mutex folderMutex;
    std::shared_ptr<const PrinterLockFolder> folder;
    PrinterEntryCache<PrinterLock> cache;
};

} // namespace quor::lcl
