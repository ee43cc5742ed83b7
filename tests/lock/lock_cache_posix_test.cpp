// What a process keeps of the printers it has locked: a bounded number of printers' locks (a
// little memory each, no descriptor), let go by the cache and made again when they are locked
// again, with the lock as exclusive as ever.
#include "lcl/lock/printer_access_synchronizer.h"

#include "lcl/lock/printer_locks.h"
#include "lock/lock_names.h"
#include "lock/scratch_lock_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using quor::lcl::HeldPrinterLock;
using quor::lcl::PrinterAccessSynchronizer;
using quor::lcl::PrinterLocks;
using quor::lcl::PrinterLockTable;
using tp7xx::test::ChildAsksTwice;
using tp7xx::test::Entries;
using tp7xx::test::ScratchFolder;
using tp7xx::test::UniqueQueueName;
using tp7xx::test::UniqueQueueNameInTable;

// Bounds for the cache, written as functions because PrinterLocks takes a pointer to one.
std::size_t One() { return 1; }
std::size_t Sixteen() { return 16; }

// The paths of the process's open descriptors, one entry per descriptor.
std::multiset<std::string> OpenPaths()
{
    // A multiset, so that two descriptors on the same file count as two; a set would hide a table
    // opened twice.
    std::multiset<std::string> paths;
    for (const std::string& number : Entries("/proc/self/fd")) {
        char target[PATH_MAX];
        const std::string link = "/proc/self/fd/" + number;
        const ssize_t length = readlink(link.c_str(), target, sizeof target);
        // A descriptor may be closed between the listing and this call, in which case readlink
        // fails and the entry is skipped. readlink adds no terminating zero, so the string is
        // built from the length.
        if (length > 0) {
            paths.insert(std::string(target, static_cast<std::size_t>(length)));
        }
    }
    return paths;
}

struct CachedTable {
    explicit CachedTable(std::size_t (*bound)()) : table(scratch.Path("locks"), bound) {}

    // How many descriptors of this process have the printer's table open.
    std::size_t TableOpen(const std::wstring& name) const
    {
        return OpenPaths().count(table.TablePath(name));
    }

    // Must be declared before table: its path goes into the table's constructor, and it is
    // destroyed after the table.
    ScratchFolder scratch;
    PrinterLocks table;
};

// Each Acquire inside ASSERT_TRUE gives a temporary that is released at once, so no printer is
// held between the steps. With a bound of one, locking the second printer pushes out the first,
// though both use the same table file. Locking the first again must find that file open already:
// one descriptor, not two.
TEST(PrinterLockCache, EveryPrinterIsLockedThroughItsTableOpenedOnceEvictedOrNot)
{
    CachedTable cached(One);
    const std::wstring first = UniqueQueueName(L"cached first");
    const std::wstring second =
        UniqueQueueNameInTable(PrinterLockTable::PlaceOf(first).table, L"cached second", first);
    ASSERT_TRUE(cached.table.Acquire(first, 0));
    EXPECT_EQ(cached.TableOpen(first), 1u);
    ASSERT_TRUE(cached.table.Acquire(second, 0));
    EXPECT_EQ(cached.table.CachedPrinters(), 1u);
    ASSERT_TRUE(cached.table.Acquire(first, 0));
    EXPECT_EQ(cached.TableOpen(first), 1u);
    EXPECT_EQ(cached.table.CachedPrinters(), 1u);
}

TEST(PrinterLockCache, PrintersHeldAtOnceStayOpenBeyondTheBoundAndAreClosedWhenGivenBack)
{
    CachedTable cached(One);
    const std::wstring first = UniqueQueueName(L"held first");
    const std::wstring second = UniqueQueueName(L"held second");
    {
        // The bound is one, but a held lock cannot be let go by the cache, so the count rises to 2
        // here. It falls back to 1 only when the block ends and both are given back.
        HeldPrinterLock one = cached.table.Acquire(first, 0);
        HeldPrinterLock two = cached.table.Acquire(second, 0);
        ASSERT_TRUE(one && two);
        EXPECT_EQ(cached.table.CachedPrinters(), 2u);
        // While held, each stays its holder's.
        EXPECT_FALSE(cached.table.Acquire(first, 0));
    }
    EXPECT_EQ(cached.table.CachedPrinters(), 1u);
}

TEST(PrinterLockCache, AnEvictedPrintersLockStillExcludesAnotherProcess)
{
    CachedTable cached(One);
    const std::string folder = cached.scratch.Path("locks");
    const std::wstring name = UniqueQueueName(L"evicted");
    ASSERT_TRUE(cached.table.Acquire(name, 0));
    // With a bound of one, this second printer takes the only place, and the entry for name is let
    // go.
    ASSERT_TRUE(cached.table.Acquire(UniqueQueueName(L"evicts"), 0));

    // Held here after it was opened again: the other process waits for it.
    HeldPrinterLock held = cached.table.Acquire(name, 0);
    ASSERT_TRUE(held);
    const auto ask = [&](std::uint32_t timeout) {
        // The child makes a PrinterLocks of its own on the same folder instead of using the
        // parent's object, which it got as a copy by fork.
        PrinterLocks own(folder, One);
        return static_cast<bool>(own.Acquire(name, timeout));
    };
    // Assigning an empty HeldPrinterLock gives the lock back while the child is still there to ask
    // again.
    EXPECT_EQ(ChildAsksTwice(ask, [&] { held = HeldPrinterLock(); }), 0);

    // Held by the other process while this one has let the printer go.
    ASSERT_TRUE(cached.table.Acquire(UniqueQueueName(L"evicts again"), 0));
    // Two pipes keep the processes in step: the child reports on toParent whether it has the lock,
    // then holds it until a byte arrives on toChild.
    int toParent[2];
    int toChild[2];
    ASSERT_EQ(pipe(toParent), 0);
    ASSERT_EQ(pipe(toChild), 0);
    const pid_t child = fork();
    if (child == 0) {
        PrinterLocks own(folder, One);
        HeldPrinterLock holding = own.Acquire(name, 0);
        char signal = 0;
        if (write(toParent[1], holding ? "y" : "n", 1) != 1 || read(toChild[0], &signal, 1) != 1) {
            _exit(11);
        }
        // _exit runs no destructors, so holding is never released by code: the lock becomes free
        // because its process ends. It also keeps the child from going on with the parent's tests.
        _exit(0);
    }
    char answer = 0;
    ASSERT_EQ(read(toParent[0], &answer, 1), 1);
    EXPECT_EQ(answer, 'y');
    // The child is still blocked in its read, so the wait of 100 ms must run out.
    EXPECT_FALSE(cached.table.Acquire(name, 100));
    ASSERT_EQ(write(toChild[1], "x", 1), 1);
    // The byte only tells the child to go on; it may exit a little later, hence a time-out well
    // above zero.
    EXPECT_TRUE(cached.table.Acquire(name, 5000));
    int status = 0;
    waitpid(child, &status, 0);
    for (const int end : {toParent[0], toParent[1], toChild[0], toChild[1]}) {
        close(end);
    }
}

TEST(PrinterLockCache, NeitherDescriptorsNorKeptPrintersGrowHoweverManyPrintersAreLocked)
{
    CachedTable cached(Sixteen);
    // Locks one printer in every table first, so that the descriptors counted in before already
    // include all the tables. Any growth after that would come from the printers themselves.
    for (unsigned table = 0; table < PrinterLockTable::Tables; ++table) {
        ASSERT_TRUE(cached.table.Acquire(UniqueQueueNameInTable(table, L"opens"), 0));
    }
    const std::size_t before = Entries("/proc/self/fd").size();
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(cached.table.Acquire(UniqueQueueName(L"many " + std::to_wstring(i)), 0));
    }
    // 200 printers against a bound of 16: the cache is full and stays exactly at its bound, since
    // none of them is still held.
    EXPECT_EQ(cached.table.CachedPrinters(), 16u);
    EXPECT_EQ(Entries("/proc/self/fd").size(), before);
}

TEST(PrinterLockCache, TryAcquireNeverWaits)
{
    CachedTable cached(Sixteen);
    const std::wstring name = UniqueQueueName(L"try");
    HeldPrinterLock held = cached.table.TryAcquire(name);
    ASSERT_TRUE(held);
    // Held by this process on another thread, and by another process.
    std::thread([&] {
        const auto start = Clock::now();
        EXPECT_FALSE(cached.table.TryAcquire(name));
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(100));
    }).join();
    const auto ask = [&](std::uint32_t) {
        PrinterLocks own(cached.scratch.Path("locks"), Sixteen);
        const auto start = Clock::now();
        const bool taken = static_cast<bool>(own.TryAcquire(name));
        // A refusal that took more than 100 ms is reported as if the lock had been taken. While
        // the parent holds the printer, that is the wrong answer, so a TryAcquire that waited
        // fails the test.
        return taken || Clock::now() - start > std::chrono::milliseconds(100);
    };
    EXPECT_EQ(ChildAsksTwice(ask, [&] { held = HeldPrinterLock(); }), 0);
    // The parent gave its lock back and the child has finished, so the printer is free and one
    // attempt without waiting must succeed.
    EXPECT_TRUE(cached.table.TryAcquire(name));
}

} // namespace
