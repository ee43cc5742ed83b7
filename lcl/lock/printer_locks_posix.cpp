#include "lcl/lock/printer_locks.h"

#include "common/log.h"
#include "common/unicode.h"
#include "common/win32_error.h"
#include "lcl/lock/printer_access_synchronizer.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <thread>

namespace quor::lcl {
namespace {

using Clock = std::chrono::steady_clock;
using common::SafeHandle;

// Between two looks at a file lock held outside the turn word.
constexpr auto FirstPause = std::chrono::milliseconds(1);
constexpr auto LongestPause = std::chrono::milliseconds(10);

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

std::unique_ptr<PrinterLock> PrinterLock::Open(const PrinterLockFolder& folder,
                                               const std::wstring& printerName)
{
    const std::string lockName = PrinterAccessSynchronizer::LockFileName(printerName);
    const std::string turnName = PrinterAccessSynchronizer::TurnFileName(printerName);
    const std::string turnPath = folder.PathOf(turnName);
    SafeHandle lockFile = folder.OpenExisting(lockName, O_RDONLY);
    SafeHandle turnFile = folder.OpenExisting(turnName, O_RDWR);
    std::optional<PrinterTurnWord> word;
    if (turnFile.IsOpen()) {
        word.emplace(std::move(turnFile), turnPath);
    }
    if (!lockFile.IsOpen()) {
        lockFile = folder.OpenOrCreate(lockName, O_RDONLY, "");
    }
    if (!word) {
        word.emplace(folder.OpenOrCreate(turnName, O_RDWR, PrinterTurnWord::NewFile()), turnPath);
    }
    return std::make_unique<PrinterLock>(std::move(lockFile), folder.PathOf(lockName),
                                         std::move(*word));
}

PrinterLock::PrinterLock(SafeHandle lockFile, std::string lockPath, PrinterTurnWord word)
    : lockFile(std::move(lockFile)), lockPath(std::move(lockPath)), word(std::move(word))
{
}

bool PrinterLock::Acquire(Deadline deadline)
{
    return turns.Take(deadline) &&
           StepOrUndo([&] { return TakePrinter(deadline); }, [&] { turns.Give(); });
}

void PrinterLock::Release()
{
    // The file lock before the word, so that the word's next owner finds the printer free.
    UnlockFile();
    if (ordered) {
        word.Give();
    }
    turns.Give();
}

void PrinterLock::Abandon()
{
    lockFile.Close();
    word.Abandon();
}

bool PrinterLock::TakePrinter(Deadline deadline)
{
    const PrinterTurnWord::Result turn = word.Take(deadline);
    switch (turn) {
    case PrinterTurnWord::Result::Taken:
        return TakeFileLockInTurn(deadline);
    case PrinterTurnWord::Result::Unusable:
        ordered = false;
        return WaitForFileLock(deadline);
    case PrinterTurnWord::Result::OwnerGone:
        // A killed owner's file lock goes only when its process has closed its files, a moment
        // after its word.
        if (!WaitForFileLock(deadline)) {
            return false;
        }
        break;
    case PrinterTurnWord::Result::TimedOut:
        // A printer nobody holds at the deadline is taken all the same.
        if (!TryFileLock()) {
            return false;
        }
        break;
    }
    // With the file lock held, nobody else clears the word meanwhile, and the owner it names
    // does not talk to the printer: the word is cleared for those who come next.
    ordered = word.TakeOver(turn == PrinterTurnWord::Result::TimedOut);
    return true;
}

bool PrinterLock::TakeFileLockInTurn(Deadline deadline)
{
    ordered = true;
    return StepOrUndo([&] { return WaitForFileLock(deadline); }, [&] { word.Give(); });
}

bool PrinterLock::TryFileLock()
{
    for (;;) {
        if (flock(lockFile.Get(), LOCK_EX | LOCK_NB) == 0) {
            return true;
        }
        if (errno == EWOULDBLOCK) {
            return false;
        }
        if (errno != EINTR) {
            RefuseLockPath(errno, lockPath, "cannot be locked");
        }
    }
}

// The word's owner before gave the file lock back before the word, so it is normally free at
// once. Somebody holds it beside the word only for a moment (a killed holder, whose files are
// closed a little after its word is handed on) or for a whole exchange (a process that knows
// only the file lock); the file lock has no wait with a deadline, so this looks again.
bool PrinterLock::WaitForFileLock(Deadline deadline)
{
    for (Clock::duration pause = FirstPause; !TryFileLock();
         pause = std::min<Clock::duration>(pause * 2, LongestPause)) {
        const auto now = Clock::now();
        if (now >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
    }
    return true;
}

void PrinterLock::UnlockFile()
{
    if (flock(lockFile.Get(), LOCK_UN) != 0) {
        common::Log::LogWarning(L"~PrinterAccessSynchronizer(): flock(LOCK_UN) on %s failed: %s",
                                common::Utf8ToWide(lockPath.data(), lockPath.size()).c_str(),
                                common::Win32Error::GetWin32ErrorText(errno).c_str());
    }
}

HeldPrinterLock::~HeldPrinterLock()
{
    if (lock != nullptr) {
        lock->Release();
    }
}

HeldPrinterLock& HeldPrinterLock::operator=(HeldPrinterLock&& other) noexcept
{
    if (this != &other) {
        if (lock != nullptr) {
            lock->Release();
        }
        lock = std::exchange(other.lock, nullptr);
    }
    return *this;
}

PrinterLocks::PrinterLocks(std::string folderPath) : folderPath(std::move(folderPath)) {}

PrinterLocks& PrinterLocks::ForProcess()
{
    // Never destroyed: a thread may give a lock back while the process exits.
    static PrinterLocks* const locks = [] {
        auto* created = new PrinterLocks(PrinterAccessSynchronizer::LockFolder);
        pthread_atfork(BeforeFork, AfterForkInParent, AfterForkInChild);
        return created;
    }();
    return *locks;
}

HeldPrinterLock PrinterLocks::Acquire(const std::wstring& printerName, std::uint32_t timeout)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout);
    PrinterLock& lock = Find(printerName);
    return lock.Acquire(deadline) ? HeldPrinterLock(&lock) : HeldPrinterLock();
}

PrinterLock& PrinterLocks::Find(const std::wstring& printerName)
{
    const std::lock_guard<std::mutex> guard(mutex);
    const auto found = locks.find(printerName);
    if (found != locks.end()) {
        return *found->second;
    }
    if (!folder) {
        folder.emplace(folderPath);
    }
    auto opened = PrinterLock::Open(*folder, printerName);
    return *locks.emplace(printerName, std::move(opened)).first->second;
}

// In the child, which has only the forking thread: an entry may be in the middle of a turn of a
// thread it does not have, so the entries are let go without being touched beyond their files.
void PrinterLocks::ForgetInherited()
{
    for (auto& entry : locks) {
        entry.second.release()->Abandon();
    }
    locks.clear();
}

// The table's mutex is held across fork, so that the child gets the table whole.
void PrinterLocks::BeforeFork() { ForProcess().mutex.lock(); }

void PrinterLocks::AfterForkInParent() { ForProcess().mutex.unlock(); }

void PrinterLocks::AfterForkInChild()
{
    PrinterLocks& locks = ForProcess();
    locks.ForgetInherited();
    locks.mutex.unlock();
}

} // namespace quor::lcl
