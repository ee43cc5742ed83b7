#include "lcl/lock/printer_locks.h"

#include "common/log_and_throw.h"
#include "lcl/lock/held_printer_lock_members.h"
#include "common/unicode.h"
#include "common/wide_format.h"
#include "lcl/lock/printer_access_synchronizer.h"
#include "lcl/lock/process_printer_locks.h"
#include "lcl/tp_exception.h"

#include <algorithm>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace quor::lcl {
namespace {

using Clock = std::chrono::steady_clock;

// Between two looks at a byte lock held outside the word.
constexpr auto FirstPause = std::chrono::milliseconds(1);
constexpr auto LongestPause = std::chrono::milliseconds(10);

// A few hundred bytes each (a few MiB at most), more than a fleet polls from one process.
constexpr std::size_t KeptPrinters = 16384;

// The calling thread's number, asked of the system once per thread (and again in a forked
// child, whose one thread has a number of its own).
thread_local std::uint32_t threadNumber = 0;

std::uint32_t ThisThread()
{
    static const bool forgottenInChildren =
        pthread_atfork(nullptr, nullptr, [] { threadNumber = 0; }) == 0;
    static_cast<void>(forgottenInChildren);
    if (threadNumber == 0) {
        threadNumber = static_cast<std::uint32_t>(gettid());
    }
    return threadNumber;
}

// The second step of taking something: when it fails or raises, the first is undone.
template <class Step, class Undo>
bool StepOrUndo(Step step, Undo undo)
{
    try {
        if (step()) {
            return true;
        }
    } catch (...) {
        undo();
        throw;
    }
    undo();
    return false;
}

} // namespace

PrinterLock::PrinterLock(std::shared_ptr<const PrinterLockTable> lockTable,
                         std::shared_ptr<SlotUse> slotUse, PrinterLockTable::Place where)
    : table(std::move(lockTable)), slot(std::move(slotUse)), place(where), word(*table, where.slot)
{
}

bool PrinterLock::Acquire(Deadline deadline)
{
    return turns.Take(deadline) &&
           StepOrUndo([&] { return TakePrinter(deadline); }, [&] { turns.Give(); });
}

void PrinterLock::Release()
{
    // The byte before the word, so that the word's next owner finds the printer free.
    UnlockByte();
    if (held != Word::None) {
        GiveWord();
    }
    held = Word::None;
    turns.Give();
}

bool PrinterLock::TakePrinter(Deadline deadline)
{
    const std::uint32_t self = ThisThread();
    {
        const std::lock_guard<std::mutex> guard(slot->mutex);
        if (slot->wordThread == self && slot->wordPrinters > 0) {
            ++slot->wordPrinters;
            held = Word::Shared;
        } else if (slot->wordThread != 0) {
            // Another thread of this process holds another printer of the slot with the word
            // (or is taking it): this printer is taken by its byte alone rather than wait for
            // that printer's exchange.
            held = Word::None;
        } else {
            slot->wordThread = self; // claimed, so that the process's other threads do not queue
            held = Word::Own;
        }
    }
    switch (held) {
    case Word::Shared:
        return TakeByteInTurn(deadline);
    case Word::None:
        return WaitForByte(deadline);
    case Word::Own:
        break;
    }
    // Taken without the word, or not at all: the claim goes, so that another thread may take it.
    const auto giveUpClaim = [&] {
        const std::lock_guard<std::mutex> guard(slot->mutex);
        if (slot->wordThread == self && slot->wordPrinters == 0) {
            slot->wordThread = 0;
        }
    };
    try {
        const bool taken = TakeWordAndByte(deadline);
        giveUpClaim();
        return taken;
    } catch (...) {
        held = Word::None;
        giveUpClaim();
        throw;
    }
}

// With the slot claimed for this thread; leaves held Own with the word taken, or None.
bool PrinterLock::TakeWordAndByte(Deadline deadline)
{
    const PrinterTurnWord::Result turn = word.Take(deadline);
    switch (turn) {
    case PrinterTurnWord::Result::Taken: {
        const std::lock_guard<std::mutex> guard(slot->mutex);
        slot->wordPrinters = 1;
    }
        return TakeByteInTurn(deadline);
    case PrinterTurnWord::Result::Unusable:
        held = Word::None;
        return WaitForByte(deadline);
    case PrinterTurnWord::Result::OwnerGone:
        // A killed owner's byte goes only when its process has closed its files, a moment after
        // its word.
        if (!WaitForByte(deadline)) {
            held = Word::None;
            return false;
        }
        break;
    case PrinterTurnWord::Result::TimedOut:
        // A printer nobody holds at the deadline is taken all the same.
        if (!TryByte()) {
            held = Word::None;
            return false;
        }
        break;
    }
    // With the byte held, nobody else clears the word for this printer meanwhile, and the owner
    // it names does not talk to the printer: the word is cleared for those who come next.
    if (word.TakeOver(turn == PrinterTurnWord::Result::TimedOut)) {
        const std::lock_guard<std::mutex> guard(slot->mutex);
        slot->wordPrinters = 1;
    } else {
        held = Word::None;
    }
    return true;
}

bool PrinterLock::TakeByteInTurn(Deadline deadline)
{
    return StepOrUndo([&] { return WaitForByte(deadline); },
                      [&] {
                          GiveWord();
                          held = Word::None;
                      });
}

void PrinterLock::GiveWord()
{
    bool last = false;
    {
        const std::lock_guard<std::mutex> guard(slot->mutex);
        last = --slot->wordPrinters == 0;
        if (last) {
            slot->wordThread = 0;
        }
    }
    if (last) {
        word.Give();
    }
}

// Two printers of this process whose names collide in the byte share its lock: the first takes
// it, the last gives it back.
bool PrinterLock::TryByte()
{
    const std::lock_guard<std::mutex> guard(slot->mutex);
    for (SlotUse::HeldByte& held : slot->bytes) {
        if (held.byte == place.byte) {
            ++held.printers;
            return true;
        }
    }
    if (!table->TryLockByte(place.byte)) {
        return false;
    }
    slot->bytes.push_back({place.byte, 1});
    return true;
}

void PrinterLock::UnlockByte()
{
    const std::lock_guard<std::mutex> guard(slot->mutex);
    const auto at =
        std::find_if(slot->bytes.begin(), slot->bytes.end(),
                     [&](const SlotUse::HeldByte& held) { return held.byte == place.byte; });
    if (at != slot->bytes.end() && --at->printers == 0) {
        table->UnlockByte(place.byte);
        slot->bytes.erase(at);
    }
}

// The word's owner before gave the byte back before the word, so it is normally free at once.
// Somebody holds it beside the word only for a moment (a killed holder, whose files are closed a
// little after its word is handed on) or for a whole exchange (a holder without the word); the
// byte lock has no wait with a deadline, so this looks again.
bool PrinterLock::WaitForByte(Deadline deadline)
{
    for (Clock::duration pause = FirstPause; !TryByte();
         pause = std::min<Clock::duration>(pause * 2, LongestPause)) {
        const auto now = Clock::now();
        if (now >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
    }
    return true;
}

PrinterLocks::PrinterLocks(std::string folderPath, std::size_t (*cacheBound)())
    : folderPath(std::move(folderPath)), cache(cacheBound)
{
}

PrinterLocks& PrinterLocks::ForProcess()
{
    // Never destroyed: a thread may give a lock back while the process exits.
    static PrinterLocks* const locks = [] {
        auto* created = new PrinterLocks(PrinterLockFolder::ForProcess());
        pthread_atfork(BeforeFork, AfterForkInParent, AfterForkInChild);
        return created;
    }();
    return *locks;
}

std::size_t PrinterLocks::DefaultCacheBound() { return KeptPrinters; }

void PrinterLocks::KeepMore(std::size_t) {}

HeldPrinterLock PrinterLocks::Acquire(const std::wstring& printerName, std::uint32_t timeout)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout);
    return Held(cache.Take(printerName, [&] { return Open(printerName); }), deadline);
}

HeldPrinterLock PrinterLocks::Acquire(const std::wstring& printerName, std::uint32_t timeout,
                                      PrinterLockHandle& kept)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout);
    return Held(cache.Take(kept, printerName, [&] { return Open(printerName); }), deadline);
}

std::unique_ptr<PrinterLock> PrinterLocks::Open(const std::wstring& printerName)
{
    const PrinterLockTable::Place place = PrinterLockTable::PlaceOf(printerName);
    std::shared_ptr<const PrinterLockTable> opened = Table(place.table);
    return std::make_unique<PrinterLock>(std::move(opened), UseOf(place), place);
}

HeldPrinterLock PrinterLocks::Held(PrinterEntryCache<PrinterLock>::Lease lease,
                                   PrinterLock::Deadline deadline)
{
    if (!lease->Acquire(deadline)) {
        return HeldPrinterLock();
    }
    return HeldPrinterLock(std::move(lease));
}

HeldPrinterLock PrinterLocks::TryAcquire(const std::wstring& printerName)
{
    return Acquire(printerName, 0);
}

std::string PrinterLocks::TablePath(const std::wstring& printerName) const
{
    return folderPath + "/" +
           PrinterLockTable::FileName(PrinterLockTable::PlaceOf(printerName).table);
}

// Each opened once for all its printers; a folder or table refused is opened (and refused) again
// by the next caller, so that a mended one is used without a restart.
std::shared_ptr<const PrinterLockTable> PrinterLocks::Table(unsigned index)
{
    const std::lock_guard<std::mutex> guard(tableMutex);
    std::shared_ptr<PrinterLockTable>& table = tables[index % PrinterLockTable::Tables];
    if (!table) {
        if (!folder) {
            folder = std::make_shared<const PrinterLockFolder>(folderPath);
        }
        table = PrinterLockTable::Open(*folder, index);
    }
    return table;
}

std::shared_ptr<SlotUse> PrinterLocks::UseOf(const PrinterLockTable::Place& place)
{
    const std::uint32_t slotIndex = place.table * PrinterLockTable::Slots + place.slot;
    const std::lock_guard<std::mutex> guard(slotsMutex);
    std::weak_ptr<SlotUse>& known = slots[slotIndex];
    if (std::shared_ptr<SlotUse> use = known.lock()) {
        return use;
    }
    std::shared_ptr<SlotUse> use(new SlotUse, [this, slotIndex](SlotUse* gone) {
        {
            const std::lock_guard<std::mutex> erasing(slotsMutex);
            const auto at = slots.find(slotIndex);
            if (at != slots.end() && at->second.expired()) {
                slots.erase(at);
            }
        }
        delete gone;
    });
    use->bytes.reserve(2); // so that taking and giving back allocates nothing
    known = use;
    return use;
}

// In the child, which has only the forking thread: an entry may be in the middle of a turn of a
// thread it does not have, so the entries are let go without being touched, and the tables the
// parent holds its byte locks through are closed without giving anything back.
void PrinterLocks::ForgetInherited()
{
    cache.ForgetWhileLocked([](PrinterLock&) {});
    for (std::shared_ptr<PrinterLockTable>& table : tables) {
        if (table) {
            table->Abandon();
            table.reset();
        }
    }
    slots.clear();
}

// The tables, the slots and the entries are held across fork, so that the child gets them whole.
void PrinterLocks::BeforeFork()
{
    PrinterLocks& locks = ForProcess();
    locks.tableMutex.lock();
    locks.slotsMutex.lock();
    locks.cache.LockTable();
}

void PrinterLocks::AfterForkInParent()
{
    PrinterLocks& locks = ForProcess();
    locks.cache.UnlockTable();
    locks.slotsMutex.unlock();
    locks.tableMutex.unlock();
}

void PrinterLocks::AfterForkInChild()
{
    PrinterLocks& locks = ForProcess();
    locks.ForgetInherited();
    locks.cache.UnlockTable();
    locks.slotsMutex.unlock();
    locks.tableMutex.unlock();
}

namespace process_locks {

HeldPrinterLock Acquire(const std::wstring& printerName, std::uint32_t timeout)
{
    return PrinterLocks::ForProcess().Acquire(printerName, timeout);
}

HeldPrinterLock Acquire(const std::wstring& printerName, std::uint32_t timeout,
                        PrinterLockHandle& kept)
{
    return PrinterLocks::ForProcess().Acquire(printerName, timeout, kept);
}

// Linux has no event: the message names the printer's lock and the table it lives in.
void RaiseBusy(const std::wstring& printerName, std::uint32_t timeout)
{
    const std::string lock = PrinterAccessSynchronizer::LockName(printerName);
    const std::string table = PrinterLocks::ForProcess().TablePath(printerName);
    common::LogAndThrow(PrinterBuzyException(
        common::FormatToString(L"Unable to acquire the printer lock '%s' (in %s) within %u ms",
                               common::Utf8ToWide(lock.data(), lock.size()).c_str(),
                               common::Utf8ToWide(table.data(), table.size()).c_str(), timeout),
        L"PrinterAccessSynchronizer()"));
}

std::size_t KeptPrinterBound() { return PrinterLocks::DefaultCacheBound(); }

} // namespace process_locks

} // namespace quor::lcl
