#include "lcl/lock/printer_locks.h"

#include "common/log.h"
#include "common/unicode.h"
#include "common/win32_error.h"
#include "lcl/lock/printer_access_synchronizer.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <optional>
#include <thread>

namespace quor::lcl {
namespace {

using Clock = std::chrono::steady_clock;
using common::SafeHandle;

const char* const LockFileRole = "lock file";
const char* const TurnFileRole = "turn file";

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
    const std::string turnContent = PrinterTurnWord::NewFile();
    SafeHandle lockFile = folder.OpenExisting(lockName, O_RDONLY, LockFileRole, "");
    SafeHandle turnFile = folder.OpenExisting(turnName, O_RDWR, TurnFileRole, turnContent);
    std::optional<PrinterTurnWord> word;
    if (turnFile.IsOpen()) {
        word.emplace(std::move(turnFile), turnPath);
    }
    if (!lockFile.IsOpen()) {
        lockFile = folder.OpenOrCreate(lockName, O_RDONLY, LockFileRole, "");
    }
    if (!word) {
        word.emplace(folder.OpenOrCreate(turnName, O_RDWR, TurnFileRole, turnContent), turnPath);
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
            const int error = errno;
            RefuseLockFile(error, LockFileRole, lockPath, "cannot be locked: " + ErrnoText(error));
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

HeldPrinterLock::HeldPrinterLock() = default;

HeldPrinterLock::HeldPrinterLock(PrinterEntryCache<PrinterLock>::Lease lease)
    : lease(std::move(lease))
{
}

HeldPrinterLock::HeldPrinterLock(HeldPrinterLock&& other) noexcept = default;

HeldPrinterLock::~HeldPrinterLock() { Release(); }

HeldPrinterLock& HeldPrinterLock::operator=(HeldPrinterLock&& other) noexcept
{
    if (this != &other) {
        Release();
        lease = std::move(other.lease);
    }
    return *this;
}

void HeldPrinterLock::Release()
{
    // A copy made by fork belongs to the parent, whose lock it is.
    if (lease && !lease.Forgotten()) {
        lease->Release();
    }
    lease = {};
}

PrinterLocks::PrinterLocks(std::string folderPath, std::size_t (*cacheBound)())
    : folderPath(std::move(folderPath)), cache(cacheBound)
{
}

namespace {

std::atomic<std::size_t> keptBeyondTheDefault{0};

// 0 when there is none.
std::size_t SoftDescriptorLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return 0;
    }
    return static_cast<std::size_t>(limit.rlim_cur);
}

// What callers asked to keep beyond the default, up to half the descriptors (two per printer).
std::size_t ProcessCacheBound()
{
    const std::size_t base = PrinterLocks::DefaultCacheBound();
    const std::size_t soft = SoftDescriptorLimit();
    const std::size_t most = soft == 0 ? base : std::max(base, soft / 4);
    return std::min(base + keptBeyondTheDefault.load(std::memory_order_relaxed), most);
}

} // namespace

void PrinterLocks::KeepMore(std::size_t printers)
{
    keptBeyondTheDefault.fetch_add(printers, std::memory_order_relaxed);
}

PrinterLocks& PrinterLocks::ForProcess()
{
    // Never destroyed: a thread may give a lock back while the process exits.
    static PrinterLocks* const locks = [] {
        auto* created =
            new PrinterLocks(PrinterLockFolder::Choose(PrinterLockFolder::MachineFolder,
                                                       PrinterLockFolder::FallbackFolder),
                             ProcessCacheBound);
        pthread_atfork(BeforeFork, AfterForkInParent, AfterForkInChild);
        return created;
    }();
    return *locks;
}

std::size_t PrinterLocks::DefaultCacheBound()
{
    constexpr std::size_t Fewest = 16;
    constexpr std::size_t Most = 4096;
    const std::size_t soft = SoftDescriptorLimit();
    return soft == 0 ? Most : std::clamp<std::size_t>(soft / 16, Fewest, Most);
}

HeldPrinterLock PrinterLocks::Acquire(const std::wstring& printerName, std::uint32_t timeout)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout);
    auto lease = cache.Take(printerName, [&] { return PrinterLock::Open(*Folder(), printerName); });
    if (!lease->Acquire(deadline)) {
        return HeldPrinterLock();
    }
    return HeldPrinterLock(std::move(lease));
}

HeldPrinterLock PrinterLocks::TryAcquire(const std::wstring& printerName)
{
    return Acquire(printerName, 0);
}

std::string PrinterLocks::LockFilePath(const std::wstring& printerName) const
{
    return folderPath + "/" + PrinterAccessSynchronizer::LockFileName(printerName);
}

// Opened outside the mutex, so that nobody waits on it for another thread's system calls; two
// threads that open it at once keep the first one's.
std::shared_ptr<const PrinterLockFolder> PrinterLocks::Folder()
{
    {
        const std::lock_guard<std::mutex> guard(folderMutex);
        if (folder) {
            return folder;
        }
    }
    auto opened = std::make_shared<const PrinterLockFolder>(folderPath);
    const std::lock_guard<std::mutex> guard(folderMutex);
    if (!folder) {
        folder = std::move(opened);
    }
    return folder;
}

// In the child, which has only the forking thread: an entry may be in the middle of a turn of a
// thread it does not have, so the entries are let go without being touched beyond their files.
void PrinterLocks::ForgetInherited()
{
    cache.ForgetWhileLocked([](PrinterLock& lock) { lock.Abandon(); });
}

// The table and the folder are held across fork, so that the child gets both whole.
void PrinterLocks::BeforeFork()
{
    PrinterLocks& locks = ForProcess();
    locks.folderMutex.lock();
    locks.cache.LockTable();
}

void PrinterLocks::AfterForkInParent()
{
    PrinterLocks& locks = ForProcess();
    locks.cache.UnlockTable();
    locks.folderMutex.unlock();
}

void PrinterLocks::AfterForkInChild()
{
    PrinterLocks& locks = ForProcess();
    locks.ForgetInherited();
    locks.cache.UnlockTable();
    locks.folderMutex.unlock();
}

} // namespace quor::lcl
