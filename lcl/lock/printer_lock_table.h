#pragma once
// One of the lock folder's Tables files that every process maps (Linux), each for the printers
// whose names hash to it: a header that says what the file is, then priority-inheritance futex
// words, and byte-range locks of the file's open file descriptions (F_OFD_SETLK) at per-printer
// offsets, far beyond its end. A process keeps one descriptor and one mapping of each table it
// has used, however many printers it locks. The kernel keeps a file's byte locks in one list,
// which every lock and unlock walks: spread over the tables, the printers a fleet holds at once
// (thousands, when every printer of a round is due at once) keep each list short.
//
// - A printer's byte lock decides who talks to the printer. The kernel drops it when the open
//   file description goes (its process died), nobody else can break it, and truncating or
//   scribbling on the file changes nothing about it. A byte is one of 2^62, from a hash of the
//   queue name, whose top bits also choose the table and the word: two names on one byte only
//   take turns.
// - A printer's word orders and wakes the processes that want it: the kernel queues the waiters
//   for a word in the order they came (within one priority), wakes each at its deadline, and
//   hands the word straight to the first waiter when it is given back (an owner that asks again
//   at once queues behind) or its owner dies. The words are fewer than the bytes (a hash of the
//   name picks one of Slots), so names on one word take turns at it; PrinterLocks keeps that from
//   ever costing more than a wait for the other printer's exchange.
//
// Every user who may lock printers may write the file, so this process never reads or writes a
// word through the mapping: only the kernel does, through futex calls that check it and fail with
// an error on a file someone truncated, where a plain access would fault the process. A word that
// is unusable, or names an owner that is gone, costs order or time, never exclusion.
#include "common/safe_handle.h"
#include "lcl/lock/printer_lock_folder.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace quor::lcl {

class PrinterLockTable {
public:
    using Deadline = std::chrono::steady_clock::time_point;

    // Powers of two: 32 tables of 4096 words (16 KiB each, of which only the pages of printers in
    // use take memory).
    static constexpr unsigned Tables = 32;
    static constexpr std::uint32_t Slots = 4096;
    static constexpr std::size_t HeaderSize = 64;
    static constexpr std::size_t FileSize = HeaderSize + Slots * sizeof(std::uint32_t);
    // "QUOR.Tp7xxLocks.00" to "QUOR.Tp7xxLocks.31".
    static std::string FileName(unsigned table);
    // The header every table file begins with; the rest of a new file is zeros (free words).
    static std::string Header();

    // Where a printer's lock lives. Names with one byte always share their table and slot.
    struct Place {
        unsigned table;
        std::uint32_t slot;
        std::int64_t byte;
    };
    static Place PlaceOf(const std::wstring& printerName);

    // Opens one of the folder's tables (read and write), creating it when it is missing; raises
    // the folder's refusal of a file that fails its checks or is not a table of this library.
    static std::unique_ptr<PrinterLockTable> Open(const PrinterLockFolder& folder, unsigned table);
    // Maps the file; raises a logged Win32Error when it is not a table (its header is not this
    // library's). path names it in messages.
    PrinterLockTable(common::SafeHandle file, std::string path);
    ~PrinterLockTable();
    PrinterLockTable(const PrinterLockTable&) = delete;
    PrinterLockTable& operator=(const PrinterLockTable&) = delete;

    const std::string& Path() const { return path; }

    // The word of a slot. Each returns 0 or the errno of the futex call.
    int TryLockWord(std::uint32_t slot) const;
    // Waits until the deadline; a deadline that has passed tries once.
    int LockWord(std::uint32_t slot, Deadline deadline) const;
    int UnlockWord(std::uint32_t slot) const;
    // The thread number a word names, read from the file; 0 when it cannot be read.
    std::uint32_t WordOwner(std::uint32_t slot) const;
    // Writes a free word over whatever the slot holds; false when the file refused.
    bool ClearWord(std::uint32_t slot) const;
    // Says once per table, as a warning, that the words are unusable (error: the futex call's
    // errno) and the byte locks alone decide.
    void WarnUnusable(const wchar_t* call, int error) const;

    // The byte lock of this process's open file description: true when taken, false when another
    // holds it; raises the logged Win32Error of any other refusal.
    bool TryLockByte(std::int64_t byte) const;
    // Logs a warning when the system refuses.
    void UnlockByte(std::int64_t byte) const;

    // Unmaps and closes the file without touching the locks: a forked child, which shares its
    // parent's open file description, must neither use nor give back what the parent holds.
    void Abandon();

private:
    void* Word(std::uint32_t slot) const;

    common::SafeHandle file;
    std::string path;
    void* mapping;
    mutable std::atomic<bool> warned{false};
};

} // namespace quor::lcl
