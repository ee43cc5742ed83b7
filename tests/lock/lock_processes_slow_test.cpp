// Other processes at one printer: holders killed while they hold it, one after another, a holder
// stopped while it holds, and many processes taking turns with short exchanges. Each waits for
// real processes, which start slowly under Wine.
#include "lcl/lock/printer_access_synchronizer.h"

#include "lcl/tp_exception.h"
#include "lock/holder_process.h"
#include "lock/lock_names.h"
#include "lock/taking_turns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using quor::lcl::PrinterAccessSynchronizer;
using tp7xx::test::HolderProcess;
using tp7xx::test::HolderRounds;
using tp7xx::test::QueueNamed;
using tp7xx::test::TakeTurns;
using tp7xx::test::UniqueQueueName;

constexpr auto KillBound = std::chrono::milliseconds(1000);

// The first of the holders to say "locked" within the time, or null.
HolderProcess* FirstToLock(const std::vector<HolderProcess*>& holders, Clock::duration within)
{
    const auto deadline = Clock::now() + within;
    while (Clock::now() < deadline) {
        for (HolderProcess* holder : holders) {
            if (holder->ReadLine(std::chrono::milliseconds(5)) == "locked") {
                return holder;
            }
        }
    }
    return nullptr;
}

TEST(PrinterAccessSynchronizerProcesses, EachKilledHolderLeavesThePrinterToTheNextWithinASecond)
{
    const std::wstring name = UniqueQueueName(L"killed chain");
    HolderProcess first(name, 60000);
    ASSERT_EQ(first.ReadLine(), "locked");
    HolderProcess second(name, 60000, 30000);
    HolderProcess third(name, 60000, 30000);
    ASSERT_TRUE(second.WaitReady());
    ASSERT_TRUE(third.WaitReady());
    // Time to get from "ready" into the wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    std::vector<HolderProcess*> waiting{&second, &third};
    HolderProcess* holding = &first;
    while (!waiting.empty()) {
        holding->Kill();
        const auto killed = Clock::now();
        HolderProcess* next = FirstToLock(waiting, KillBound);
        ASSERT_NE(next, nullptr) << waiting.size() << " waiting, none got the printer in time";
        EXPECT_LE(Clock::now() - killed, KillBound);
        holding->Wait();
        waiting.erase(std::find(waiting.begin(), waiting.end(), next));
        holding = next;
    }
    holding->Kill();
    const auto killed = Clock::now();
    PrinterAccessSynchronizer last(QueueNamed(name), 1000);
    EXPECT_LE(Clock::now() - killed, KillBound);
}

TEST(PrinterAccessSynchronizerProcesses, AStoppedHolderStillHoldsAndGivesThePrinterOnWhenResumed)
{
    const std::wstring name = UniqueQueueName(L"stopped");
    HolderProcess holder(name, 1000, 5000);
    ASSERT_EQ(holder.ReadLine(), "locked");
    holder.Stop();
    // Stopped for longer than it meant to hold: alive, so it still holds.
    try {
        PrinterAccessSynchronizer lock(QueueNamed(name), 2000);
        FAIL() << "the lock was taken from a stopped holder";
    } catch (const quor::lcl::PrinterBuzyException&) {
    }
    holder.Resume();
    const auto resumed = Clock::now();
    PrinterAccessSynchronizer lock(QueueNamed(name), 5000);
    EXPECT_LE(Clock::now() - resumed, std::chrono::milliseconds(1000) + KillBound);
    EXPECT_EQ(holder.Wait(), 0);
}

tp7xx::test::HolderKind OfTheLibrary(int) { return tp7xx::test::HolderKind::Library; }

TEST(PrinterAccessSynchronizerProcesses, ManyProcessesTakingTurnsNeverOverlapAndNeverGiveUp)
{
#ifdef _WIN32
    constexpr int Holders = 16; // processes start slowly under Wine
#else
    constexpr int Holders = 64;
#endif
    // At most Holders - 1 exchanges of 5 ms queued in front of any caller, well within its wait.
    TakeTurns(L"many", Holders, 5, 5, 30000, OfTheLibrary);
}

TEST(PrinterAccessSynchronizerProcesses, ProcessesTakingTurnsNeverOverlapAndNeverGiveUp)
{
    // The work queued in front of any caller is at most 7 exchanges of 10 ms, far within the
    // 400 ms each waits. A caller that asks again at once must queue behind the others: if it
    // could take the lock back, the others would wait for all its rounds, longer than 400 ms.
    TakeTurns(L"contention", 8, 50, 10, 400, OfTheLibrary);
}

} // namespace
