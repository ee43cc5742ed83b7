/*
 * Opens one lock table file, checks and maps it, and carries out the two kinds of lock kept on it.
 * PlaceOf turns a printer name into a table number, a slot and a byte; Open gets the file from the
 * folder and the constructor compares its header before mapping it. The word calls then go to the
 * kernel through the mapping, while WordOwner, ClearWord and the byte locks use the descriptor.
 * Abandon ends both, so no lock call may follow it.
 */
#include "lcl/lock/printer_lock_table.h"

#include "common/log.h"
#include "common/unicode.h"
#include "common/win32_error.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef FUTEX_LOCK_PI2
#define FUTEX_LOCK_PI2 13 // Linux 5.14: FUTEX_LOCK_PI with a deadline on CLOCK_MONOTONIC
#endif

namespace quor::lcl {
namespace {

using Clock = std::chrono::steady_clock;

const char* const Role = "lock table";
// The file's kind, the layout's version and the number of words.
const char Magic[12] = {'Q', 'T', 'P', '7', 'L', 'O', 'C', 'K', 1, 0, 0, 0};

std::wstring Wide(const std::string& text) { return common::Utf8ToWide(text.data(), text.size()); }

long Futex(void* word, int operation, const timespec* deadline)
{
    // The operations carry no FUTEX_PRIVATE_FLAG: the word has to be found by its place in the
    // file, since each process maps it at an address of its own.
    return syscall(SYS_futex, word, operation, 0, deadline, nullptr, 0);
}

timespec ToTimespec(std::chrono::nanoseconds sinceEpoch)
{
    // 2,500,000,000 ns becomes 2 s and 500,000,000 ns. The kernel refuses a nanosecond part
    // outside 0 to 999,999,999.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch);
    return {static_cast<time_t>(seconds.count()),
            static_cast<long>((sinceEpoch - seconds).count())};
}

// Kernels before 5.14 know only FUTEX_LOCK_PI, whose deadline is on CLOCK_REALTIME.
long LockPi(void* word, PrinterLockTable::Deadline deadline)
{
    static std::atomic<bool> realtimeOnly{false};
    if (!realtimeOnly.load(std::memory_order_relaxed)) {
        const timespec until = ToTimespec(deadline.time_since_epoch());
        const long result = Futex(word, FUTEX_LOCK_PI2, &until);
        // Only ENOSYS leads to the older call; a timeout or any other error is already the answer
        // for this word.
        if (result == 0 || errno != ENOSYS) {
            return result;
        }
        realtimeOnly.store(true, std::memory_order_relaxed);
    }
    // The time left is carried over to the other clock: 3 s left becomes the wall time now plus 3
    // s. A passed deadline gives a negative rest and so a wall time in the past. Setting the
    // system clock during the wait moves its end.
    const auto left = deadline - Clock::now();
    const timespec until = ToTimespec(std::chrono::system_clock::now().time_since_epoch() + left);
    return Futex(word, FUTEX_LOCK_PI, &until);
}

// FNV-1a over the UTF-8 name, then a finalizer that spreads every bit of it over the high bits
// the slot is taken from: stable across builds and runs, which a table shared by processes needs.
std::uint64_t HashOf(const std::string& utf8)
{
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char byte : utf8) {
        // Without the cast a signed char of 0xC3 would extend to 0xFFFFFFFFFFFFFFC3 and change the
        // hash of every name that is not plain ASCII.
        hash ^= static_cast<unsigned char>(byte);
        hash *= 0x100000001b3ULL;
    }
    hash ^= hash >> 30;
    hash *= 0xbf58476d1ce4e5b9ULL;
    hash ^= hash >> 27;
    hash *= 0x94d049bb133111ebULL;
    hash ^= hash >> 31;
    return hash;
}

flock ByteRange(short type, std::int64_t byte)
{
    // The zeroed l_pid matters: F_OFD_SETLK fails with EINVAL on any other value. The length is 1
    // because 0 would lock everything from the byte onward.
    flock range{};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = static_cast<off_t>(byte);
    range.l_len = 1;
    return range;
}

} // namespace

std::string PrinterLockTable::Header()
{
    // Twelve bytes of Magic, the slot count at offset 12, then zeros up to 64, where the words
    // begin.
    std::string header(HeaderSize, '\0');
    std::memcpy(header.data(), Magic, sizeof Magic);
    const std::uint32_t slots = Slots;
    std::memcpy(header.data() + sizeof Magic, &slots, sizeof slots);
    return header;
}

std::string PrinterLockTable::FileName(unsigned table)
{
    const unsigned number = table % Tables;
    return std::string("QUOR.Tp7xxLocks.") + static_cast<char>('0' + number / 10) +
           static_cast<char>('0' + number % 10);
}

PrinterLockTable::Place PrinterLockTable::PlaceOf(const std::wstring& printerName)
{
    const std::uint64_t hash = HashOf(common::WideToUtf8(printerName));
    const std::uint64_t byte = hash >> 2; // 62 bits
    // The byte's top bits: two names on one byte are in one table, on one slot.
    const auto table = static_cast<unsigned>(byte >> 57) % Tables;
    // The table takes the top 5 of the 62 bits and the slot the 12 below them: byte 3 * 2^57 + 5 *
    // 2^45 + 9 gives table 3 and slot 5.
    const auto slot = static_cast<std::uint32_t>(byte >> 45) & (Slots - 1);
    return {table, slot, static_cast<std::int64_t>(byte)};
}

std::unique_ptr<PrinterLockTable> PrinterLockTable::Open(const PrinterLockFolder& folder,
                                                         unsigned table)
{
    const std::string name = FileName(table);
    common::SafeHandle opened = folder.OpenOrCreate(name, O_RDWR, Role, Header(), FileSize);
    return std::make_unique<PrinterLockTable>(std::move(opened), folder.PathOf(name));
}

PrinterLockTable::PrinterLockTable(common::SafeHandle tableFile, std::string tablePath)
    : file(std::move(tableFile)), path(std::move(tablePath)), mapping(MAP_FAILED)
{
    const std::string expected = Header();
    std::string header(HeaderSize, '\0');
    // Read through the descriptor, a file cut short gives a short count here instead of a fault.
    if (pread(file.Get(), header.data(), header.size(), 0) != static_cast<ssize_t>(HeaderSize) ||
        header != expected) {
        RefuseLockFile(EINVAL, Role, path, "is not a lock table of this library");
    }
    // MAP_SHARED makes the processes meet on the same words; a private mapping would give each its
    // own.
    mapping = mmap(nullptr, FileSize, PROT_READ | PROT_WRITE, MAP_SHARED, file.Get(), 0);
    if (mapping == MAP_FAILED) {
        const int error = errno;
        RefuseLockFile(error, Role, path, "cannot be mapped: " + ErrnoText(error));
    }
}

PrinterLockTable::~PrinterLockTable() { Abandon(); }

void* PrinterLockTable::Word(std::uint32_t slot) const
{
    // The mask keeps the address inside the file: slot 5 lies at offset 84, and 4096 wraps to slot
    // 0.
    return static_cast<char*>(mapping) + HeaderSize + (slot & (Slots - 1)) * sizeof(std::uint32_t);
}

int PrinterLockTable::TryLockWord(std::uint32_t slot) const
{
    return Futex(Word(slot), FUTEX_TRYLOCK_PI, nullptr) == 0 ? 0 : errno;
}

int PrinterLockTable::LockWord(std::uint32_t slot, Deadline deadline) const
{
    return LockPi(Word(slot), deadline) == 0 ? 0 : errno;
}

int PrinterLockTable::UnlockWord(std::uint32_t slot) const
{
    // The kernel lets only the owning thread give a word back, so this must run on the thread that
    // locked it; another gets EPERM.
    return Futex(Word(slot), FUTEX_UNLOCK_PI, nullptr) == 0 ? 0 : errno;
}

std::uint32_t PrinterLockTable::WordOwner(std::uint32_t slot) const
{
    std::uint32_t value = 0;
    const auto at = static_cast<off_t>(HeaderSize + (slot & (Slots - 1)) * sizeof value);
    if (pread(file.Get(), &value, sizeof value, at) != static_cast<ssize_t>(sizeof value)) {
        return 0;
    }
    // The mask drops the kernel's waiters and owner-died flags: 0x800004D2 names thread 1234. A
    // free word gives 0 too, like a failed read.
    return value & FUTEX_TID_MASK;
}

bool PrinterLockTable::ClearWord(std::uint32_t slot) const
{
    // The write does not look at the present owner. If that thread still lives, its later
    // UnlockWord fails with EPERM.
    const std::uint32_t free = 0;
    const auto at = static_cast<off_t>(HeaderSize + (slot & (Slots - 1)) * sizeof free);
    return pwrite(file.Get(), &free, sizeof free, at) == static_cast<ssize_t>(sizeof free);
}

void PrinterLockTable::WarnUnusable(const wchar_t* call, int error) const
{
    if (warned.exchange(true)) {
        return;
    }
    common::Log::LogWarning(L"PrinterAccessSynchronizer(): %s on %s failed: %s; the printers' byte "
                            L"locks alone decide, in no order, until the table is made anew",
                            call, Wide(path).c_str(),
                            common::Win32Error::GetWin32ErrorText(error).c_str());
}

// The lock belongs to the open file description, so a second thread asking for the same byte
// through this table also gets true. Threads of one process must be kept apart by other means.
bool PrinterLockTable::TryLockByte(std::int64_t byte) const
{
    flock range = ByteRange(F_WRLCK, byte);
    for (;;) {
        if (fcntl(file.Get(), F_OFD_SETLK, &range) == 0) {
            return true;
        }
        if (errno == EAGAIN || errno == EACCES) {
            return false;
        }
        if (errno != EINTR) {
            const int error = errno;
            RefuseLockFile(error, Role, path, "cannot be locked: " + ErrnoText(error));
        }
    }
}

void PrinterLockTable::UnlockByte(std::int64_t byte) const
{
    // Byte locks do not nest: one unlock frees the byte however often it was taken.
    flock range = ByteRange(F_UNLCK, byte);
    if (fcntl(file.Get(), F_OFD_SETLK, &range) != 0) {
        common::Log::LogWarning(
            L"~PrinterAccessSynchronizer(): F_OFD_SETLK(F_UNLCK) on %s failed: %s",
            Wide(path).c_str(), common::Win32Error::GetWin32ErrorText(errno).c_str());
    }
}

void PrinterLockTable::Abandon()
{
    // Resetting the mapping lets the destructor run after an explicit Abandon without unmapping
    // twice.
    if (mapping != MAP_FAILED) {
        munmap(mapping, FileSize);
        mapping = MAP_FAILED;
    }
    file.Close();
}

} // namespace quor::lcl
