/*
 * Takes and gives back a futex word in a mapped file through priority-inheritance futex calls, so
 * the kernel does the queueing. Take tries the word once and, when another thread owns it, waits
 * in LockPi until an absolute deadline. It keeps in waitedBehind the thread it began to wait
 * behind, and TakeOver compares that number to decide whether a word may be cleared. Where this
 * process reads or clears the word itself, it uses the file descriptor, so a truncated file cannot
 * fault it.
 */
#include "lcl/lock/printer_turn_word.h"

#include "common/log.h"
#include "common/unicode.h"
#include "common/win32_error.h"
#include "lcl/lock/printer_lock_folder.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <utility>

#ifndef FUTEX_LOCK_PI2
#define FUTEX_LOCK_PI2 13 // Linux 5.14: FUTEX_LOCK_PI with a deadline on CLOCK_MONOTONIC
#endif

namespace quor::lcl {
namespace {

using Clock = std::chrono::steady_clock;

// The file's kind and the layout's version.
const char Header[PrinterTurnWord::WordOffset] = {'Q', 'T', 'P', '7', 'T', 'U',
                                                  'R', 'N', 1,   0,   0,   0};

// Returns -1 with the reason in errno on failure. The operations go without FUTEX_PRIVATE_FLAG
// because the word is shared between processes.
long Futex(void* word, int operation, const timespec* deadline)
{
    return syscall(SYS_futex, word, operation, 0, deadline, nullptr, 0);
}

timespec ToTimespec(std::chrono::nanoseconds sinceEpoch)
{
    // 2,500,000,000 ns becomes 2 s and 500,000,000 ns.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch);
    return {static_cast<time_t>(seconds.count()),
            static_cast<long>((sinceEpoch - seconds).count())};
}

// Kernels before 5.14 know only FUTEX_LOCK_PI, whose deadline is on CLOCK_REALTIME.
long LockPi(void* word, PrinterTurnWord::Deadline deadline)
{
    static std::atomic<bool> realtimeOnly{false};
    if (!realtimeOnly.load(std::memory_order_relaxed)) {
        const timespec until = ToTimespec(deadline.time_since_epoch());
        const long result = Futex(word, FUTEX_LOCK_PI2, &until);
        if (result == 0 || errno != ENOSYS) {
            return result;
        }
        // Remembered for the whole process, so later waits skip the call the kernel does not know.
        realtimeOnly.store(true, std::memory_order_relaxed);
    }
    // Moves the deadline to the wall clock: with 3 s left at wall time 1000 s, the kernel waits
    // until 1003 s.
    const auto left = deadline - Clock::now();
    const timespec until = ToTimespec(std::chrono::system_clock::now().time_since_epoch() + left);
    return Futex(word, FUTEX_LOCK_PI, &until);
}

void Warn(const wchar_t* format, const std::string& path, int error)
{
    common::Log::LogWarning(format, common::Utf8ToWide(path.data(), path.size()).c_str(),
                            common::Win32Error::GetWin32ErrorText(error).c_str());
}

} // namespace

std::string PrinterTurnWord::NewFile()
{
    // The length is passed because the header holds zero bytes; 12 header bytes and 4 zero bytes,
    // a word without an owner, make 16.
    return std::string(Header, sizeof Header) + std::string(FileSize - WordOffset, '\0');
}

PrinterTurnWord::PrinterTurnWord(common::SafeHandle turnFile, std::string turnPath)
    : file(std::move(turnFile)), path(std::move(turnPath)), mapping(MAP_FAILED)
{
    struct stat status {};
    char header[sizeof Header] = {};
    if (fstat(file.Get(), &status) != 0 || status.st_size != static_cast<off_t>(FileSize) ||
        pread(file.Get(), header, sizeof header, 0) != static_cast<ssize_t>(sizeof header) ||
        std::memcmp(header, Header, sizeof header) != 0) {
        RefuseLockFile(EINVAL, "turn file", path, "is not a turn file of this library");
    }
    // MAP_SHARED makes the futex calls of all processes meet at the same word; a private mapping
    // would give each its own queue.
    mapping = mmap(nullptr, FileSize, PROT_READ | PROT_WRITE, MAP_SHARED, file.Get(), 0);
    if (mapping == MAP_FAILED) {
        const int error = errno;
        RefuseLockFile(error, "turn file", path, "cannot be mapped: " + ErrnoText(error));
    }
}

// Does not give the word back: a thread that took it must call Give first.
PrinterTurnWord::~PrinterTurnWord() { Abandon(); }

PrinterTurnWord::PrinterTurnWord(PrinterTurnWord&& other) noexcept
    : file(std::move(other.file)), path(std::move(other.path)),
      mapping(std::exchange(other.mapping, MAP_FAILED)), waitedBehind(other.waitedBehind)
{
}

PrinterTurnWord::Result PrinterTurnWord::Take(Deadline deadline)
{
    // A number left from an earlier Take must not let TakeOver clear a word this call never waited
    // for.
    waitedBehind = 0;
    const int tried = TryLock();
    if (tried == 0 || tried == EDEADLK) {
        return Result::Taken;
    }
    if (tried == ESRCH) {
        return Result::OwnerGone;
    }
    if (tried != EAGAIN) {
        Warn(L"PrinterAccessSynchronizer(): FUTEX_TRYLOCK_PI on %s failed: %s; the file lock "
             L"alone decides",
             path, tried);
        return Result::Unusable;
    }
    // Tried without waiting: nobody is waited behind, so TakeOver clears only a word whose
    // owner is gone.
    if (Clock::now() >= deadline) {
        return Result::TimedOut;
    }
    // Read before the wait: if the word changes hands meanwhile, the number no longer matches and
    // TakeOver leaves the new owner alone.
    waitedBehind = Owner();
    for (;;) {
        if (LockPi(Word(), deadline) == 0) {
            return Result::Taken;
        }
        const int error = errno;
        switch (error) {
        case ETIMEDOUT:
            return Result::TimedOut;
        case EINTR:
            // The deadline is absolute, so trying again does not lengthen the wait.
            continue;
        case EAGAIN: // its owner is exiting this moment
            std::this_thread::yield();
            continue;
        case EDEADLK: // it names this thread: left by a dead one that had the same number
            return Result::Taken;
        case ESRCH:
            return Result::OwnerGone;
        default:
            Warn(L"PrinterAccessSynchronizer(): FUTEX_LOCK_PI on %s failed: %s; the file lock "
                 L"alone decides",
                 path, error);
            return Result::Unusable;
        }
    }
}

bool PrinterTurnWord::TakeOver(bool afterTimeOut)
{
    const int tried = TryLock();
    if (tried == 0 || tried == EDEADLK) {
        return true;
    }
    // Owner gives 0 for a free or unreadable word, so 0 never counts as the same owner. If Take
    // began behind thread 4660 and the word still names 4660, it was kept; if it names 4661, the
    // queue moved on.
    const bool kept =
        afterTimeOut && tried == EAGAIN && waitedBehind != 0 && Owner() == waitedBehind;
    if (tried != ESRCH && !kept) {
        return false;
    }
    const std::uint32_t free = 0;
    // Clearing does not take the word: another process may get it first, and then the second
    // TryLock fails and the answer is false.
    return pwrite(file.Get(), &free, sizeof free, WordOffset) ==
               static_cast<ssize_t>(sizeof free) &&
           TryLock() == 0;
}

void PrinterTurnWord::Give()
{
    if (Futex(Word(), FUTEX_UNLOCK_PI, nullptr) != 0) {
        Warn(L"~PrinterAccessSynchronizer(): FUTEX_UNLOCK_PI on %s failed: %s", path, errno);
    }
}

void PrinterTurnWord::Abandon()
{
    if (mapping != MAP_FAILED) {
        // The exchange keeps a second call, such as the destructor's after an explicit Abandon,
        // from unmapping again.
        munmap(std::exchange(mapping, MAP_FAILED), FileSize);
    }
    file.Close();
}

// Offset 12 in a page-aligned mapping keeps the word on the 4-byte boundary futex calls require.
void* PrinterTurnWord::Word() const { return static_cast<char*>(mapping) + WordOffset; }

int PrinterTurnWord::TryLock() const
{
    return Futex(Word(), FUTEX_TRYLOCK_PI, nullptr) == 0 ? 0 : errno;
}

std::uint32_t PrinterTurnWord::Owner() const
{
    std::uint32_t value = 0;
    if (pread(file.Get(), &value, sizeof value, WordOffset) != static_cast<ssize_t>(sizeof value)) {
        return 0;
    }
    // Drops the kernel's flag bits: 0x80001234, with the waiters bit set, gives 0x1234.
    return value & FUTEX_TID_MASK;
}

} // namespace quor::lcl
