#pragma once
// The printer locks of this process on Linux, one per queue name, all in the lock folder's
// tables (PrinterLockTable): the process keeps the folder's descriptor and a descriptor and
// mapping of each table it has used (at most PrinterLockTable::Tables), each opened on the first
// lock of a printer in it, however many printers it locks. What it keeps per printer is a little
// memory (a PrinterLock, in a bounded cache), no descriptor; a printer locked again soon costs no
// opening, checking or allocating, and one let go loses nothing, since its order and its
// exclusion live in its table, which a later lock finds as it is.
//
// A forked child forgets the tables its parent opened: it shares their open file descriptions,
// and with them the byte locks, so a child and its parent would not exclude each other. It opens
// its own on first use. A lock held across fork stays the parent's: the child's copy gives
// nothing back.
#include "lcl/lock/held_printer_lock.h"
#include "lcl/lock/printer_entry_cache.h"
#include "lcl/lock/printer_lock_folder.h"
#include "lcl/lock/printer_lock_table.h"
#include "lcl/lock/printer_turn_word.h"
#include "lcl/lock/turn_queue.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace quor::lcl {

// What this process does with one slot of the table: which of its threads owns the slot's word
// (or is taking it) and for how many printers, and which bytes of the slot it holds for how many
// printers (two printers share a byte only when their names collide in 62 bits). Only printers of
// one slot meet at its mutex.
struct SlotUse {
    struct HeldByte {
        std::int64_t byte;
        int printers;
    };

    std::mutex mutex;
    std::uint32_t wordThread = 0; // the thread of this process that owns or takes the word
    int wordPrinters = 0;         // the printers it holds with the word
    std::vector<HeldByte> bytes;
};

// One printer's lock as this process sees it: its threads take turns (TurnQueue), the turn
// holder queues with the other processes for the slot's word, and the word's owner takes the
// printer's byte lock, which is what admits it to the printer. Printers of one slot never wait
// for each other inside this process: a thread that owns the word holds another printer of the
// slot with it, and while another thread of this process owns it, a printer of the slot is taken
// by its byte lock alone.
class PrinterLock {
public:
    using Deadline = std::chrono::steady_clock::time_point;

    PrinterLock(std::shared_ptr<const PrinterLockTable> table, std::shared_ptr<SlotUse> slot,
                PrinterLockTable::Place place);
    PrinterLock(const PrinterLock&) = delete;
    PrinterLock& operator=(const PrinterLock&) = delete;

    // True when the caller holds the printer; false when it stayed taken until the deadline. A
    // deadline that has passed tries once and waits for nothing but the system calls.
    bool Acquire(Deadline deadline);
    void Release();

private:
    enum class Word { None, Own, Shared };

    bool TakePrinter(Deadline deadline);
    bool TakeWordAndByte(Deadline deadline);
    bool TakeByteInTurn(Deadline deadline);
    void GiveWord();
    bool TryByte();
    bool WaitForByte(Deadline deadline);
    void UnlockByte();

    TurnQueue turns;
    const std::shared_ptr<const PrinterLockTable> table;
    const std::shared_ptr<SlotUse> slot;
    const PrinterLockTable::Place place;
    PrinterTurnWord word;
    // How the holder has the slot's word: not at all (the word is unusable, was kept by an owner
    // that does not hold the printer, or is another thread's of this process), taken, or shared
    // with the same thread's other printers of the slot.
    Word held = Word::None;
};

class PrinterLocks {
public:
    // The folder and a printer's table are opened on its first Acquire, and again after a failure.
    // cacheBound says how many printers to keep while nobody holds them (asked whenever a
    // printer is added).
    explicit PrinterLocks(std::string folderPath, std::size_t (*cacheBound)() = DefaultCacheBound);
    PrinterLocks(const PrinterLocks&) = delete;
    PrinterLocks& operator=(const PrinterLocks&) = delete;

    // The process's own, on the folder PrinterLockFolder::ForProcess names when it is first
    // used.
    static PrinterLocks& ForProcess();

    // Printers kept while nobody holds them: memory only, a few hundred bytes each.
    static std::size_t DefaultCacheBound();
    // Nothing: what a printer's lock keeps takes no descriptor. For callers that counted
    // descriptors for printers whose locks they open ahead (the fleet engine).
    static void KeepMore(std::size_t printers);

    // Waits at most timeout milliseconds; empty when the lock stayed taken. Raises the logged
    // Win32Error of a folder or table that fails its checks. The held lock must be given back on
    // the thread that took it.
    HeldPrinterLock Acquire(const std::wstring& printerName, std::uint32_t timeout);
    // The same, finding the printer's lock through kept while it is cached, and pointing kept
    // to it otherwise: a printer locked again costs no lookup of its name.
    HeldPrinterLock Acquire(const std::wstring& printerName, std::uint32_t timeout,
                            PrinterLockHandle& kept);
    // Acquire without waiting: for an event loop that tries a busy printer again later. Costs
    // system calls only (two to take a free printer, two to give it back, at most three to find
    // it busy), never a wait for another holder. It takes no place in the printer's queue: a printer
    // that others wait for goes to them first.
    HeldPrinterLock TryAcquire(const std::wstring& printerName);

    // The path of the printer's table, for messages.
    std::string TablePath(const std::wstring& printerName) const;
    const std::string& FolderPath() const { return folderPath; }
    // How many printers' locks are kept now.
    std::size_t CachedPrinters() const { return cache.Size(); }

private:
    std::shared_ptr<const PrinterLockTable> Table(unsigned index);
    std::shared_ptr<SlotUse> UseOf(const PrinterLockTable::Place& place);
    std::unique_ptr<PrinterLock> Open(const std::wstring& printerName);
    static HeldPrinterLock Held(PrinterEntryCache<PrinterLock>::Lease lease,
                                PrinterLock::Deadline deadline);
    void ForgetInherited();

    static void BeforeFork();
    static void AfterForkInParent();
    static void AfterForkInChild();

    const std::string folderPath;
    std::mutex tableMutex;
    std::shared_ptr<const PrinterLockFolder> folder;
    std::array<std::shared_ptr<PrinterLockTable>, PrinterLockTable::Tables> tables;
    // The slots of the printers kept, by table and slot; each goes with the last of them (the
    // cache, declared after, goes first).
    std::mutex slotsMutex;
    std::unordered_map<std::uint32_t, std::weak_ptr<SlotUse>> slots;
    PrinterEntryCache<PrinterLock> cache;
};

} // namespace quor::lcl
