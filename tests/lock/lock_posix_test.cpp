/*
 * Checks the POSIX printer lock against the ways it can be disturbed: killed holders, forked
 * children, odd queue names, stale or truncated tables, and repeated use. Tests that go through
 * PrinterAccessSynchronizer share the process-wide table, so most use queue names unique to the
 * run. Tests that damage a table work on a ScratchLock, whose folder is their own. Two things are
 * at play in a table: a 32-bit turn word per slot, which names the owning thread and gives the
 * order, and byte locks, which still keep callers apart when the words cannot be used.
 */
#include "lcl/lock/printer_access_synchronizer.h"

#include "common/win32_error.h"
#include "fakes/counting_new.h"
#include "fakes/recording_logger.h"
#include "lcl/lock/printer_locks.h"
#include "lcl/tp_exception.h"
#include "lock/holder_process.h"
#include "lock/lock_names.h"
#include "lock/scratch_lock_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using quor::lcl::HeldPrinterLock;
using quor::lcl::PrinterAccessSynchronizer;
using quor::lcl::PrinterLocks;
using quor::lcl::PrinterLockTable;
using tp7xx::test::ChildAsksTwice;
using tp7xx::test::Entries;
using tp7xx::test::HolderProcess;
using tp7xx::test::QueueNamed;
using tp7xx::test::RecordingLogger;
using tp7xx::test::ScratchFolder;
using tp7xx::test::UniqueQueueName;
using tp7xx::test::UniqueQueueNameInTable;

// Uses lstat so that a dangling symbolic link counts as existing too. Any failure of the call
// reads as "not there".
bool Exists(const std::string& path)
{
    struct stat status {};
    return lstat(path.c_str(), &status) == 0;
}

TEST(PrinterAccessSynchronizerPosix, QueueNameWithABackslashIsAnOrdinaryLock)
{
    const std::wstring name = UniqueQueueName(L"\\\\server\\queue");
    PrinterAccessSynchronizer held(QueueNamed(name), 0);
    // The same thread asks again and must be refused: the lock does not nest, even within one
    // process.
    EXPECT_THROW(PrinterAccessSynchronizer(QueueNamed(name), 50), quor::lcl::PrinterBuzyException);
}

TEST(PrinterAccessSynchronizerPosix, KilledHolderLeavesThePrinterToTheNextCallerAtOnce)
{
    const std::wstring name = UniqueQueueName(L"killed");
    HolderProcess holder(name, 60000);
    ASSERT_EQ(holder.ReadLine(), "locked");
    EXPECT_THROW(PrinterAccessSynchronizer(QueueNamed(name), 50), quor::lcl::PrinterBuzyException);
    holder.Kill();
    holder.Wait();
    // Nobody waited: the turn word still names the dead holder's thread.
    const auto start = Clock::now();
    PrinterAccessSynchronizer lock(QueueNamed(name), 1000);
    // The bound is half the 1000 ms timeout, so a caller that got the lock only by sitting out its
    // wait would fail here.
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
}

TEST(PrinterAccessSynchronizerPosix, PathLikeNamesLockAndPutNothingButTheTableAnywhere)
{
    const std::wstring unique = UniqueQueueName(L"path");
    const std::wstring names[] = {L"../" + unique, L"a/" + unique, L".", L"..", L""};
    const std::string folder = PrinterLocks::ForProcess().FolderPath();
    for (const std::wstring& name : names) {
        // The names ".", ".." and the empty one are the same in every run, so another run may hold
        // them for a moment; the 2000 ms wait lets it finish.
        PrinterAccessSynchronizer lock(QueueNamed(name), 2000);
        EXPECT_THROW(PrinterAccessSynchronizer(QueueNamed(name), 0),
                     quor::lcl::PrinterBuzyException);
    }
    const std::string narrow(unique.begin(), unique.end());
    // Taken as paths, "../" plus the name would leave the lock folder and "a/" plus the name would
    // need a subfolder "a".
    EXPECT_FALSE(Exists("/tmp/" + narrow));
    EXPECT_FALSE(Exists(folder + "/a"));
    for (const std::string& entry : Entries(folder)) {
        EXPECT_EQ(entry.find(narrow), std::string::npos) << entry;
    }

    // The machine's folder is either the package's (root:lp 3770, files for the group) or the
    // one the library makes where the package is not installed (1777, files for everybody).
    // Either way other users must be able to open and lock the table as well.
    struct stat status {};
    ASSERT_EQ(stat(folder.c_str(), &status), 0);
    // Write permission for others tells the two kinds of folder apart and also picks the file mode
    // expected below.
    const bool groupFolder = (status.st_mode & S_IWOTH) == 0;
    if (groupFolder) {
        EXPECT_EQ(status.st_mode & 07777, 03770u) << folder;
    } else {
        // The mask leaves out the set-user and set-group bits, so only the sticky bit and the full
        // permissions are required here.
        EXPECT_EQ(status.st_mode & 01777, 01777u) << folder;
    }
    for (const std::wstring& name : names) {
        const std::string table = PrinterLocks::ForProcess().TablePath(name);
        SCOPED_TRACE(table);
        ASSERT_EQ(lstat(table.c_str(), &status), 0);
        EXPECT_TRUE(S_ISREG(status.st_mode));
        EXPECT_EQ(status.st_mode & 07777, groupFolder ? 0660u : 0666u);
        EXPECT_EQ(status.st_size, static_cast<off_t>(PrinterLockTable::FileSize));
    }
}

TEST(PrinterAccessSynchronizerPosix, AForkedChildTakesTurnsWithItsParent)
{
    const quor::lcl::DeviceInfo printer = QueueNamed(UniqueQueueName(L"fork"));
    // Optional, so that the callback below can give up the parent's lock in the middle of the
    // test.
    std::optional<PrinterAccessSynchronizer> held;
    held.emplace(printer, 0);
    const auto ask = [&](std::uint32_t timeout) {
        try {
            // The lock ends with the return, so a successful ask leaves nothing held.
            PrinterAccessSynchronizer lock(printer, timeout);
            return true;
        } catch (const quor::lcl::PrinterBuzyException&) {
            return false;
        }
    };
    EXPECT_EQ(ChildAsksTwice(ask, [&] { held.reset(); }), 0);
}

// A lock table on a folder of the test's own, with one queue name it has locked once.
struct ScratchLock {
    explicit ScratchLock(const std::wstring& tag)
        : table(scratch.Path("locks")), name(UniqueQueueName(tag)),
          tablePath(table.TablePath(name)), slot(PrinterLockTable::PlaceOf(name).slot)
    {
        // The returned lock is a temporary and is released at once. What matters is that the table
        // file now exists, since LeaveOwner opens it without creating it.
        EXPECT_TRUE(table.Acquire(name, 0));
    }

    // Members are initialized in this order: table needs scratch, and tablePath needs both table
    // and name. On destruction the table goes before its folder.
    ScratchFolder scratch;
    PrinterLocks table;
    const std::wstring name;
    const std::string tablePath;
    const std::uint32_t slot;
};

// The kernel's thread id, which is what a priority-inheritance futex keeps in its word; a
// pthread_t would not do.
std::uint32_t ThreadNumber() { return static_cast<std::uint32_t>(gettid()); }

// Writes a word into the table as a process that died holding it would have left it.
void LeaveOwner(const ScratchLock& lock, std::uint32_t owner)
{
    const int file = open(lock.tablePath.c_str(), O_WRONLY);
    // Words are 4 bytes each and follow the header, so slot 5 lies at HeaderSize + 20.
    const auto at = static_cast<off_t>(PrinterLockTable::HeaderSize + lock.slot * sizeof owner);
    EXPECT_EQ(pwrite(file, &owner, sizeof owner, at), static_cast<ssize_t>(sizeof owner));
    close(file);
}

// A thread that holds nothing and waits until it is let go.
class IdleThread {
public:
    // Returns only once the thread has published its number. Zero can mean "not yet" because no
    // thread has that id.
    IdleThread()
        : thread([this] {
              std::unique_lock<std::mutex> guard(mutex);
              number = ThreadNumber();
              changed.notify_all();
              changed.wait(guard, [this] { return done; });
          })
    {
        std::unique_lock<std::mutex> guard(mutex);
        changed.wait(guard, [this] { return number != 0; });
    }
    ~IdleThread()
    {
        {
            // Setting done under the mutex keeps the wake-up from falling between the thread's
            // check and its sleep. The join must follow, as destroying a joinable std::thread ends
            // the program.
            const std::lock_guard<std::mutex> guard(mutex);
            done = true;
        }
        changed.notify_all();
        thread.join();
    }

    std::uint32_t Number()
    {
        const std::lock_guard<std::mutex> guard(mutex);
        return number;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::uint32_t number = 0;
    bool done = false;
    // Declared last so that the mutex, the condition variable and both values exist before the
    // thread starts using them.
    std::thread thread;
};

TEST(PrinterAccessSynchronizerPosix, ATurnWordNamingAnOwnerThatIsNotThereIsTakenOver)
{
    std::uint32_t ended = 0;
    // Joined before its number is used, so the word names a thread that has already ended.
    std::thread([&] { ended = ThreadNumber(); }).join();
    IdleThread idle;
    struct Case {
        const char* what;
        std::uint32_t owner;
        std::uint32_t timeout;
        bool waitsItsTimeOut;
    };
    // The kernel can tell that an owner is gone or is the caller itself, so those cases must end
    // quickly. A live stranger looks like a real owner, so its whole timeout passes before the
    // lock is taken anyway; hence the short 300 ms.
    const Case cases[] = {
        {"a thread that has ended", ended, 2000, false},
        {"this thread", ThreadNumber(), 2000, false},
        {"a live thread that holds nothing (a dead owner's number given again)", idle.Number(), 300,
         true},
    };
    ScratchLock lock(L"stale word");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LeaveOwner(lock, c.owner);
        const auto start = Clock::now();
        EXPECT_TRUE(lock.table.Acquire(lock.name, c.timeout));
        const auto waited = Clock::now() - start;
        if (c.waitsItsTimeOut) {
            // Allows 10 ms of slack for timer rounding: with a timeout of 300 the wait must last
            // at least 290.
            EXPECT_GE(waited, std::chrono::milliseconds(c.timeout - 10));
        } else {
            EXPECT_LT(waited, std::chrono::milliseconds(200));
        }
        // Cleared for whoever comes next.
        EXPECT_TRUE(lock.table.Acquire(lock.name, 0));
    }
}

TEST(PrinterAccessSynchronizerPosix, ATruncatedTableCostsTheOrderNeverTheProcessOrTheExclusion)
{
    ScratchLock lock(L"truncated");
    // A second open of the table (as another process has it), made before it was cut short.
    PrinterLocks other(lock.scratch.Path("locks"));
    // Makes this second open use the table while it is still whole; the lock itself is released at
    // once.
    ASSERT_TRUE(other.Acquire(lock.name, 0));
    // Touching a mapped page beyond the file's new end would raise SIGBUS, while a futex call on
    // it fails with EFAULT, the "Bad address" expected below.
    ASSERT_EQ(truncate(lock.tablePath.c_str(), 0), 0);
    RecordingLogger log;
    HeldPrinterLock held = lock.table.Acquire(lock.name, 1000);
    EXPECT_TRUE(held);
    // Said once, not for every lock of every printer.
    EXPECT_TRUE(lock.table.Acquire(
        UniqueQueueNameInTable(PrinterLockTable::PlaceOf(lock.name).table, L"truncated", lock.name),
        1000));
    EXPECT_EQ(log.Warnings(),
              std::vector<std::wstring>{
                  L"PrinterAccessSynchronizer(): FUTEX_TRYLOCK_PI on " +
                  std::wstring(lock.tablePath.begin(), lock.tablePath.end()) +
                  L" failed: Bad address; the printers' byte locks alone decide, in no order, "
                  L"until the table is made anew"});
    EXPECT_TRUE(log.Errors().empty());
    // The other open is kept out all the same, and gets the printer once it is given back.
    EXPECT_FALSE(other.Acquire(lock.name, 100));
    // Assigning an empty lock releases the one held, without ending the scope.
    held = HeldPrinterLock();
    EXPECT_TRUE(other.Acquire(lock.name, 1000));
}

// Listing the folder takes a descriptor itself, but every count includes it, so counts can be
// compared.
int OpenDescriptors() { return static_cast<int>(Entries("/proc/self/fd").size()); }

TEST(PrinterAccessSynchronizerPosix, TakingALockAgainOpensAndAllocatesNothing)
{
    const quor::lcl::DeviceInfo printer = QueueNamed(UniqueQueueName(L"steady"));
    {
        // The first use may open the table and allocate; the counts below start after it.
        PrinterAccessSynchronizer first(printer, 0);
    }
    const int descriptors = OpenDescriptors();
    {
        tp7xx::test::AllocationCount allocations;
        for (int i = 0; i < 100; ++i) {
            PrinterAccessSynchronizer lock(printer, 1000);
        }
        EXPECT_EQ(allocations.Value(), 0);
    }
    // Time-outs leave nothing open either.
    PrinterAccessSynchronizer held(printer, 0);
    for (int i = 0; i < 5; ++i) {
        EXPECT_THROW(PrinterAccessSynchronizer(printer, 0), quor::lcl::PrinterBuzyException);
    }
    // The lock named held is still alive here, so holding one needs no descriptor beyond those
    // left open by the first use.
    EXPECT_EQ(OpenDescriptors(), descriptors);
}

} // namespace
