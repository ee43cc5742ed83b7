// Other processes at one printer: holders killed while they hold it, one after another, and
// many processes taking turns with short exchanges. Each waits for real processes, which start
// slowly under Wine.
#include "lcl/lock/printer_access_synchronizer.h"

#include "lcl/tp_exception.h"
#include "lock/holder_process.h"
#include "lock/lock_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using quor::lcl::PrinterAccessSynchronizer;
using tp7xx::test::HolderProcess;
using tp7xx::test::HolderRounds;
using tp7xx::test::QueueNamed;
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

TEST(PrinterAccessSynchronizerProcesses, ProcessesTakingTurnsNeverOverlapAndNeverGiveUp)
{
    // The work queued in front of any caller is at most 7 exchanges of 10 ms, far within the
    // 400 ms each waits. A caller that asks again at once must queue behind the others: if it
    // could take the lock back, the others would wait for all its rounds, longer than 400 ms.
    constexpr int Holders = 8;
    constexpr int Rounds = 50;
    constexpr std::uint32_t HoldMs = 10;
    constexpr std::uint32_t WaitMs = 400;
    const std::wstring name = UniqueQueueName(L"contention");
    const std::filesystem::path record =
        std::filesystem::temp_directory_path() /
        ("tp7xx-lock-record-" + tp7xx::test::HexOfUtf8(name).substr(0, 60));
    {
        std::FILE* file = std::fopen(record.string().c_str(), "wb");
        ASSERT_NE(file, nullptr);
        const std::uint64_t nobody = 0;
        std::fwrite(&nobody, sizeof nobody, 1, file);
        std::fclose(file);
    }
    std::vector<std::unique_ptr<HolderProcess>> holders;
    {
        // Held while the holders start, so that they all begin together once they are up.
        PrinterAccessSynchronizer gate(QueueNamed(name), 0);
        for (int i = 0; i < Holders; ++i) {
            holders.push_back(std::make_unique<HolderProcess>(
                name, HoldMs, WaitMs,
                HolderRounds{Rounds, record.string(), static_cast<std::uint64_t>(i + 1), 60000}));
        }
        for (const auto& holder : holders) {
            ASSERT_TRUE(holder->WaitReady(std::chrono::seconds(60)));
        }
    }
    for (const auto& holder : holders) {
        // "done <rounds that found the printer busy> <rounds that met another holder>"
        EXPECT_EQ(holder->ReadLine(std::chrono::seconds(60)), "done 0 0");
    }
    std::filesystem::remove(record);
}

} // namespace
