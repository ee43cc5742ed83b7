#include "lcl/printer_access_synchronizer.h"

#include "common/exception.h"
#include "fakes/recording_logger.h"
#include "lcl/tp_exception.h"
#include "lock/holder_process.h"
#include "lock/lock_names.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <set>

namespace {

using Clock = std::chrono::steady_clock;
using quor::lcl::PrinterAccessSynchronizer;
using tp7xx::test::HolderProcess;
using tp7xx::test::QueueNamed;
using tp7xx::test::RecordingLogger;
using tp7xx::test::UniqueQueueName;

constexpr std::uint32_t ShortWait = 200;

std::wstring BusyMessage(const std::wstring& queueName)
{
    return L"Unable to acquire 'Global\\QUOR.Tp7xxSync." + queueName + L"' event";
}

// The busy error raised by taking the lock, or nothing when it was taken.
std::optional<quor::lcl::PrinterBuzyException> BusyErrorOf(const std::wstring& queueName,
                                                           std::uint32_t timeout)
{
    try {
        PrinterAccessSynchronizer lock(QueueNamed(queueName), timeout);
    } catch (const quor::lcl::PrinterBuzyException& error) {
        return error;
    }
    return std::nullopt;
}

TEST(PrinterAccessSynchronizer, EventNameIsThePrefixAndTheQueueNameUnchanged)
{
    EXPECT_EQ(PrinterAccessSynchronizer::EventName(L"Label printer \\ 7"),
              L"Global\\QUOR.Tp7xxSync.Label printer \\ 7");
}

TEST(PrinterAccessSynchronizer, UnusedLockIsFreeAtOnceAndFreeAgainAfterRelease)
{
    const std::wstring name = UniqueQueueName(L"free");
    RecordingLogger log;
    for (int round = 0; round < 3; ++round) {
        PrinterAccessSynchronizer lock(QueueNamed(name), 0);
    }
    EXPECT_TRUE(log.lines.empty());
}

TEST(PrinterAccessSynchronizer, SecondLockInTheSameThreadWaitsAndFails)
{
    const std::wstring name = UniqueQueueName(L"same thread");
    const std::wstring other = UniqueQueueName(L"same thread other");
    {
        PrinterAccessSynchronizer held(QueueNamed(name), 0);
        RecordingLogger log;
        const auto start = Clock::now();
        const auto busy = BusyErrorOf(name, ShortWait);
        const auto waited = Clock::now() - start;
        ASSERT_TRUE(busy.has_value());
        EXPECT_GE(waited, std::chrono::milliseconds(ShortWait - 20));
        EXPECT_EQ(busy->ExceptionName(), L"PrinterBuzyException");
        EXPECT_EQ(busy->Message(), BusyMessage(name));
        EXPECT_EQ(busy->Source(), L"PrinterAccessSynchronizer()");
        EXPECT_EQ(log.Errors(), std::vector<std::wstring>{L"PrinterAccessSynchronizer(): "
                                                          L"PrinterBuzyException: " +
                                                          BusyMessage(name)});
        // Names are independent.
        EXPECT_FALSE(BusyErrorOf(other, 0).has_value());
    }
    // Neither the holder nor the failed waiter left the lock taken.
    EXPECT_FALSE(BusyErrorOf(name, 0).has_value());
}

TEST(PrinterAccessSynchronizer, LockHeldByAnotherProcessExcludesThisOne)
{
    const std::wstring name = UniqueQueueName(L"other process");
    HolderProcess holder(name, 20000);
    ASSERT_EQ(holder.ReadLine(), "locked");
    const auto busy = BusyErrorOf(name, ShortWait);
    ASSERT_TRUE(busy.has_value());
    EXPECT_EQ(busy->Message(), BusyMessage(name));
    EXPECT_FALSE(BusyErrorOf(UniqueQueueName(L"other process other"), 0).has_value());
}

TEST(PrinterAccessSynchronizer, WaiterTakesTheLockWhenTheHolderEnds)
{
    const std::wstring name = UniqueQueueName(L"handover");
    HolderProcess holder(name, 1000);
    ASSERT_EQ(holder.ReadLine(), "locked");
    const auto start = Clock::now();
    {
        PrinterAccessSynchronizer lock(QueueNamed(name), 5000);
        EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(500));
        // While this process holds it, the other side cannot have it.
        HolderProcess late(name, 0, ShortWait);
        EXPECT_EQ(late.ReadLine(), "failed");
    }
    EXPECT_EQ(holder.Wait(), 0);
}

TEST(PrinterAccessSynchronizer, LockFileNamesAreSingleDistinctComponents)
{
    const std::wstring names[] = {
        L"",
        L".",
        L"..",
        L"../x",
        L"a/b",
        L"a%2Fb",
        L"a\\b",
        L"/etc/passwd",
        L".hidden",
        L"Label printer 1",
        L"Label printer 2",
        L"Dru\u0308cker \u20AC",
        L"x.y_z-1",
        std::wstring(300, L'a'),
        std::wstring(300, L'a') + L"b",
        std::wstring(120, L'/'),
    };
    std::set<std::string> seen;
    for (const std::wstring& name : names) {
        const std::string file = PrinterAccessSynchronizer::LockFileName(name);
        SCOPED_TRACE(file);
        EXPECT_EQ(file.find('/'), std::string::npos);
        EXPECT_EQ(file.find('\\'), std::string::npos);
        EXPECT_NE(file, ".");
        EXPECT_NE(file, "..");
        EXPECT_NE(file[0], '.');
        EXPECT_LE(file.size(), 255u);
        EXPECT_TRUE(seen.insert(file).second) << "two queue names share a lock file";
    }
    EXPECT_EQ(PrinterAccessSynchronizer::LockFileName(L"x.y_z-1"), "QUOR.Tp7xxSync.x.y_z-1");
    EXPECT_EQ(PrinterAccessSynchronizer::LockFileName(L"../a b"), "QUOR.Tp7xxSync.%2E.%2Fa%20b");
}

} // namespace
