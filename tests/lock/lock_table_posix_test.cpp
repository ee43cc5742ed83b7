// The lock tables: a descriptor for each of a few tables and none for a printer, whatever the
// descriptor limit, and printers whose names share a word of a table (or, far rarer, a byte)
// that still never keep each other for good, nor ever let two holders of one printer in.
#include "lcl/lock/printer_access_synchronizer.h"

#include "lcl/lock/printer_locks.h"
#include "lock/lock_names.h"
#include "lock/scratch_lock_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using quor::lcl::HeldPrinterLock;
using quor::lcl::PrinterLock;
using quor::lcl::PrinterLockFolder;
using quor::lcl::PrinterLocks;
using quor::lcl::PrinterLockTable;
using quor::lcl::SlotUse;
using tp7xx::test::ChildAsksTwice;
using tp7xx::test::Entries;
using tp7xx::test::InChild;
using tp7xx::test::ScratchFolder;
using tp7xx::test::UniqueQueueName;
using tp7xx::test::UniqueQueueNameInTable;

std::size_t OpenDescriptors() { return Entries("/proc/self/fd").size(); }

// Two queue names of this run whose locks share one word of the table.
std::pair<std::wstring, std::wstring> NamesOnOneWord()
{
    std::map<std::uint32_t, std::wstring> seen;
    for (int i = 0;; ++i) {
        const std::wstring name = UniqueQueueName(L"word " + std::to_wstring(i));
        const auto [at, added] = seen.emplace(PrinterLockTable::PlaceOf(name).slot, name);
        if (!added &&
            PrinterLockTable::PlaceOf(at->second).byte != PrinterLockTable::PlaceOf(name).byte) {
            return {at->second, name};
        }
    }
}

TEST(PrinterLockTable, ThePrintersOfAProcessTakeNoDescriptorEvenUnderATinyLimit)
{
    ScratchFolder scratch;
    const std::string folder = scratch.Path("locks");
    EXPECT_EQ(InChild([&] {
                  // The standard streams, the folder, the tables: room for no more than a few.
                  const rlimit tiny{PrinterLockTable::Tables + 8, PrinterLockTable::Tables + 8};
                  if (setrlimit(RLIMIT_NOFILE, &tiny) != 0) {
                      return 10;
                  }
                  PrinterLocks table(folder);
                  for (unsigned index = 0; index < PrinterLockTable::Tables; ++index) {
                      if (!table.Acquire(UniqueQueueNameInTable(index, L"opens"), 0)) {
                          return 1;
                      }
                  }
                  const std::size_t before = OpenDescriptors();
                  std::vector<HeldPrinterLock> held;
                  for (int i = 0; i < 4000; ++i) {
                      HeldPrinterLock lock =
                          table.Acquire(UniqueQueueName(L"many " + std::to_wstring(i)), 0);
                      if (!lock) {
                          return 2;
                      }
                      if (i % 20 == 0) {
                          held.push_back(std::move(lock)); // 200 held at once
                      }
                  }
                  return OpenDescriptors() == before ? 0 : 3;
              }),
              0);
}

TEST(PrinterLockTable, PrintersOnOneWordNeverWaitForEachOtherInAProcess)
{
    ScratchFolder scratch;
    const std::string folder = scratch.Path("locks");
    PrinterLocks table(folder);
    const auto [first, second] = NamesOnOneWord();
    // The same thread, as the fleet engine's loop holds many printers at once.
    HeldPrinterLock one = table.Acquire(first, 0);
    HeldPrinterLock two = table.Acquire(second, 0);
    ASSERT_TRUE(one);
    ASSERT_TRUE(two);
    // Each is still its holder's alone, here and in another process.
    EXPECT_FALSE(table.Acquire(first, 0));
    const auto otherProcessGets = [&](const std::wstring& name) {
        return InChild([&] {
                   PrinterLocks own(folder);
                   return own.Acquire(name, 0) ? 1 : 0;
               }) == 1;
    };
    EXPECT_FALSE(otherProcessGets(first));
    EXPECT_FALSE(otherProcessGets(second));
    two = HeldPrinterLock();
    // Another thread, while the first holds the word for the other printer.
    std::thread([&, second = second] {
        const auto start = Clock::now();
        EXPECT_TRUE(table.Acquire(second, 2000));
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
    }).join();
    // Given back in any order, both are free again for everybody.
    one = HeldPrinterLock();
    EXPECT_TRUE(otherProcessGets(first));
    EXPECT_TRUE(otherProcessGets(second));
}

TEST(PrinterLockTable, APrinterOnTheWordAnotherProcessHoldsIsTakenNoLaterThanItsDeadline)
{
    ScratchFolder scratch;
    const std::string folder = scratch.Path("locks");
    const auto [first, second] = NamesOnOneWord();
    PrinterLocks table(folder);
    HeldPrinterLock held = table.Acquire(first, 0);
    ASSERT_TRUE(held);
    EXPECT_EQ(InChild([&, first = first, second = second] {
                  PrinterLocks own(folder);
                  // Tried without waiting: taken at once.
                  if (!own.TryAcquire(second)) {
                      return 1;
                  }
                  // Waited for: taken by the deadline at the latest.
                  const auto start = Clock::now();
                  if (!own.Acquire(second, 300) ||
                      Clock::now() - start > std::chrono::milliseconds(2000)) {
                      return 2;
                  }
                  // The printer the parent holds stays the parent's.
                  return own.Acquire(first, 0) ? 3 : 0;
              }),
              0);
}

// Names that share the byte as well (62 bits of a hash alike) cannot be found by trying: two
// printers' locks on one place stand for them.
TEST(PrinterLockTable, PrintersOnOneByteAreHeldAtOnceInAProcessAndExcludeOthersWhileEitherIs)
{
    ScratchFolder scratch;
    const std::string folder = scratch.Path("locks");
    PrinterLocks other(folder); // another open of the table, as another process has it
    ASSERT_TRUE(other.Acquire(L"shared place", 0));
    const PrinterLockTable::Place place = PrinterLockTable::PlaceOf(L"shared place");
    std::shared_ptr<const PrinterLockTable> opened =
        PrinterLockTable::Open(PrinterLockFolder(folder), place.table);
    const auto slot = std::make_shared<SlotUse>();
    PrinterLock one(opened, slot, place);
    PrinterLock two(opened, slot, place);
    const auto otherGets = [&] {
        bool taken = false;
        std::thread([&] { taken = static_cast<bool>(other.Acquire(L"shared place", 100)); }).join();
        return taken;
    };
    ASSERT_TRUE(one.Acquire(Clock::now()));
    // The second on a thread of its own, given back on it when told.
    std::promise<bool> twoTaken;
    std::promise<void> giveTwoBack;
    std::thread holder([&] {
        twoTaken.set_value(two.Acquire(Clock::now() + std::chrono::seconds(2)));
        giveTwoBack.get_future().wait();
        two.Release();
    });
    EXPECT_TRUE(twoTaken.get_future().get());
    EXPECT_FALSE(otherGets());
    one.Release();
    EXPECT_FALSE(otherGets());
    giveTwoBack.set_value();
    holder.join();
    EXPECT_TRUE(otherGets());
}

} // namespace
