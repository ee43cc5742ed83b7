#pragma once
// The printer locks of this process, one per queue name, opened on first use and kept for the
// life of the process, so that a lock taken again costs no opening, checking or allocating.
// The table grows by one entry (two descriptors and a mapped page) per queue name the process
// has ever locked.
//
// A forked child forgets the entries its parent had: it shares their open files, and with them
// their file locks, so a child and its parent would not exclude each other. It opens its own
// on first use. A lock held across fork stays the parent's.
#include "common/safe_handle.h"
#include "lcl/lock/held_printer_lock.h"
#include "lcl/lock/printer_lock_folder.h"
#include "lcl/lock/printer_turn_word.h"
#include "lcl/lock/turn_queue.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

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

    // True when the caller holds the printer; false when it stayed taken until the deadline.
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
    // The folder is opened and checked on the first Acquire, and again after a failure.
    explicit PrinterLocks(std::string folderPath);
    PrinterLocks(const PrinterLocks&) = delete;
    PrinterLocks& operator=(const PrinterLocks&) = delete;

    // The process's own, on PrinterAccessSynchronizer::LockFolder.
    static PrinterLocks& ForProcess();

    // Waits at most timeout milliseconds; empty when the lock stayed taken. Raises the logged
    // Win32Error of a folder or file that fails its checks.
    HeldPrinterLock Acquire(const std::wstring& printerName, std::uint32_t timeout);

private:
    PrinterLock& Find(const std::wstring& printerName);
    void ForgetInherited();

    static void BeforeFork();
    static void AfterForkInParent();
    static void AfterForkInChild();

    const std::string folderPath;
    std::mutex mutex;
    std::optional<PrinterLockFolder> folder;
    std::unordered_map<std::wstring, std::unique_ptr<PrinterLock>> locks;
};

} // namespace quor::lcl
