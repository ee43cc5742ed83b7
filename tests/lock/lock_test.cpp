/*
 * Checks the printer lock from one thread, from several threads and from other processes, and then
 * the queue that hands out turns in the order asked. Most lock tests make a fresh queue name, take
 * the lock and probe it with a second attempt, whose busy error comes back as a value instead of
 * being thrown. Tests with a second process read its "locked" line before they try, so that the
 * lock is known to be held. The queue tests take the turn first, line up threads behind it one by
 * one, and then give it back to see who follows.
 */
#include "lcl/lock/printer_access_synchronizer.h"

#include "common/exception.h"
#include "fakes/recording_logger.h"
#include "lcl/tp_exception.h"
#include "lcl/lock/turn_queue.h"
#include "lock/holder_process.h"
#include "lock/lock_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using quor::lcl::PrinterAccessSynchronizer;
using quor::lcl::TurnQueue;
using tp7xx::test::BusyMessage;
using tp7xx::test::HolderProcess;
using tp7xx::test::QueueNamed;
using tp7xx::test::RecordingLogger;
using tp7xx::test::UniqueQueueName;

// Milliseconds: long enough to tell a real wait from an immediate refusal, short enough to spend
// in several tests.
constexpr std::uint32_t ShortWait = 200;

// The busy error raised by taking the lock, or nothing when it was taken.
std::optional<quor::lcl::PrinterBuzyException> BusyErrorOf(const std::wstring& queueName,
                                                           std::uint32_t timeout)
{
    // A lock that is taken lives only to the end of the try block, so a call that returns nothing
    // has also given the lock back. That lets the tests use it as a probe for "free now".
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
    // A timeout of 0 leaves no time to wait, so rounds two and three pass only if the round before
    // gave the lock back in its destructor.
    for (int round = 0; round < 3; ++round) {
        PrinterAccessSynchronizer lock(QueueNamed(name), 0);
    }
    EXPECT_TRUE(log.lines.empty());
}

// For an event loop that tries a busy printer again later: a free lock is taken at once, a held
// one is reported as busy with nothing raised and nothing logged however often it is tried (a
// printer another program holds must not fill the log), and a lock taken so is given back as any
// other.
TEST(PrinterAccessSynchronizer, TryAcquireTakesAFreeLockAndReportsABusyOneQuietly)
{
    const std::wstring name = UniqueQueueName(L"try");
    RecordingLogger log;
    std::optional<PrinterAccessSynchronizer> lock;
    ASSERT_TRUE(PrinterAccessSynchronizer::TryAcquire(QueueNamed(name), lock));
    EXPECT_TRUE(lock.has_value());
    std::thread loop([&] {
        std::optional<PrinterAccessSynchronizer> tried;
        for (int attempt = 0; attempt < 50; ++attempt) {
            EXPECT_FALSE(PrinterAccessSynchronizer::TryAcquire(QueueNamed(name), tried));
            EXPECT_FALSE(tried.has_value());
        }
        // The same held lock, now through the constructor: it raises, and adds the single error
        // line counted below. Had the 50 tries logged as well, there would be 51.
        EXPECT_TRUE(BusyErrorOf(name, 0).has_value());
    });
    loop.join();
    // The one error line is the raising constructor's, not the tries'.
    EXPECT_EQ(log.Errors().size(), 1u);
    // Emptying the optional destroys the lock and so gives it back; the probe after it needs no
    // wait.
    lock.reset();
    EXPECT_FALSE(BusyErrorOf(name, 0).has_value());
    EXPECT_TRUE(PrinterAccessSynchronizer::TryAcquire(QueueNamed(name), lock));
}

TEST(PrinterAccessSynchronizer, SecondLockInTheSameThreadWaitsAndFails)
{
    const std::wstring name = UniqueQueueName(L"same thread");
    const std::wstring other = UniqueQueueName(L"same thread other");
    {
        // Held to the end of this block, so that the check after the block sees the lock given
        // back.
        PrinterAccessSynchronizer held(QueueNamed(name), 0);
        RecordingLogger log;
        const auto start = Clock::now();
        const auto busy = BusyErrorOf(name, ShortWait);
        const auto waited = Clock::now() - start;
        ASSERT_TRUE(busy.has_value());
        // 20 ms of slack for timer rounding: a wait of 180 ms or more counts as the full 200.
        EXPECT_GE(waited, std::chrono::milliseconds(ShortWait - 20));
        EXPECT_EQ(busy->ExceptionName(), L"PrinterBuzyException");
        EXPECT_EQ(busy->Message(), BusyMessage(name, ShortWait));
        EXPECT_EQ(busy->Source(), L"PrinterAccessSynchronizer()");
        EXPECT_EQ(log.Errors(), std::vector<std::wstring>{L"PrinterAccessSynchronizer(): "
                                                          L"PrinterBuzyException: " +
                                                          BusyMessage(name, ShortWait)});
        // Names are independent.
        EXPECT_FALSE(BusyErrorOf(other, 0).has_value());
    }
    // Neither the holder nor the failed waiter left the lock taken.
    EXPECT_FALSE(BusyErrorOf(name, 0).has_value());
}

TEST(PrinterAccessSynchronizer, LockHeldByAnotherProcessExcludesThisOne)
{
    const std::wstring name = UniqueQueueName(L"other process");
    // Holds for 20 s, far longer than the 200 ms wait below, so the attempt cannot succeed because
    // the holder finished.
    HolderProcess holder(name, 20000);
    ASSERT_EQ(holder.ReadLine(), "locked");
    const auto busy = BusyErrorOf(name, ShortWait);
    ASSERT_TRUE(busy.has_value());
    EXPECT_EQ(busy->Message(), BusyMessage(name, ShortWait));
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
        // The clock starts only after "locked" was read, when part of the holder's 1000 ms may
        // have passed. Half of it is enough to show that this process waited.
        EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(500));
        // While this process holds it, the other side cannot have it.
        HolderProcess late(name, 0, ShortWait);
        EXPECT_EQ(late.ReadLine(), "failed");
    }
    EXPECT_EQ(holder.Wait(), 0);
}

TEST(PrinterAccessSynchronizer, LockNamesAreSingleDistinctComponentsWithoutControls)
{
    // Chosen to collide or break out if escaping were careless: "a/b" and "a%2Fb" stay distinct
    // only if the percent sign is escaped too. The two names of 300 letters or more differ only in
    // their last character, past the 255 limit, so cutting them short would merge them. The 120
    // slashes pass the limit only once escaped, at 3 characters each: 360.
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
        L"line\nbreak \x1b]0;title\x07",
        std::wstring(300, L'a'),
        std::wstring(300, L'a') + L"b",
        std::wstring(120, L'/'),
    };
    std::set<std::string> seen;
    for (const std::wstring& name : names) {
        const std::string lock = PrinterAccessSynchronizer::LockName(name);
        SCOPED_TRACE(lock);
        EXPECT_EQ(lock.find('/'), std::string::npos);
        EXPECT_EQ(lock.find('\\'), std::string::npos);
        EXPECT_TRUE(
            std::all_of(lock.begin(), lock.end(), [](char c) { return c > ' ' && c < 0x7f; }));
        EXPECT_NE(lock[0], '.');
        EXPECT_LE(lock.size(), 255u);
        EXPECT_TRUE(seen.insert(lock).second) << "two names give one lock name";
    }
    EXPECT_EQ(PrinterAccessSynchronizer::LockName(L"x.y_z-1"), "QUOR.Tp7xxSync.x.y_z-1");
    // Only the leading dot is escaped, as %2E; the second stays. The slash becomes %2F and the
    // space %20.
    EXPECT_EQ(PrinterAccessSynchronizer::LockName(L"../a b"), "QUOR.Tp7xxSync.%2E.%2Fa%20b");
}

TEST(PrinterAccessSynchronizer, ThreadsOfOneProcessTakeTurnsWithoutOverlapOrFailure)
{
    const std::wstring name = UniqueQueueName(L"threads");
    constexpr int Threads = 6;
    constexpr int Rounds = 40;
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> busy{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < Rounds; ++round) {
                try {
                    PrinterAccessSynchronizer lock(QueueNamed(name), 5000);
                    // fetch_add returns the count before this thread entered: 0 when alone,
                    // anything else means another thread is inside at the same time.
                    overlaps += inside.fetch_add(1) != 0 ? 1 : 0;
                    std::this_thread::yield();
                    inside.fetch_sub(1);
                } catch (const quor::lcl::PrinterBuzyException&) {
                    ++busy;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(busy.load(), 0);
}

// Threads that each wait for a turn until their own deadline, asked one after another; each
// notes its number when its turn comes and gives the turn on.
class Askers {
public:
    // Keeps a reference, so the queue must outlive this object and its threads.
    explicit Askers(TurnQueue& turns) : turns(turns) {}

    // Returns once the new thread waits.
    void Ask(std::chrono::milliseconds wait)
    {
        // Read before the thread starts; read later, it might already include the new waiter and
        // the loop below would not end. The caller must hold the turn, or the new thread could
        // take it without ever being seen waiting.
        const std::size_t waitingBefore = turns.Waiting();
        const int number = static_cast<int>(threads.size());
        threads.emplace_back([this, wait, number] {
            if (turns.Take(Clock::now() + wait)) {
                {
                    // Noted before the turn is given on, so the next thread cannot write its
                    // number first. The mutex guards the vector itself, even if two turns were to
                    // overlap.
                    const std::lock_guard<std::mutex> guard(orderMutex);
                    order.push_back(number);
                }
                turns.Give();
            }
        });
        while (turns.Waiting() == waitingBefore) {
            std::this_thread::yield();
        }
    }

    // The numbers in the order their turns came, once every thread has ended.
    std::vector<int> Order()
    {
        // After the joins no thread writes to the order any more, so it is read without the mutex.
        for (std::thread& thread : threads) {
            thread.join();
        }
        threads.clear();
        return order;
    }

private:
    TurnQueue& turns;
    std::vector<std::thread> threads;
    std::mutex orderMutex;
    std::vector<int> order;
};

TEST(TurnQueue, TurnsComeInTheOrderTheyWereAskedFor)
{
    TurnQueue turns;
    // The deadline is already reached, yet a free turn is taken: the deadline limits waiting only.
    ASSERT_TRUE(turns.Take(Clock::now()));
    Askers askers(turns);
    for (int i = 0; i < 5; ++i) {
        askers.Ask(std::chrono::seconds(20));
    }
    turns.Give();
    EXPECT_EQ(askers.Order(), (std::vector<int>{0, 1, 2, 3, 4}));
    // Given back by the last one, the turn is free again.
    EXPECT_TRUE(turns.Take(Clock::now()));
    turns.Give();
}

TEST(TurnQueue, AWaiterWhoseDeadlineComesLeavesTheQueueAndTheOthersKeepTheirPlaces)
{
    TurnQueue turns;
    ASSERT_TRUE(turns.Take(Clock::now()));
    Askers askers(turns);
    const auto start = Clock::now();
    askers.Ask(std::chrono::seconds(20));
    askers.Ask(std::chrono::milliseconds(200));
    askers.Ask(std::chrono::seconds(20));
    // Three wait until the middle one's 200 ms run out; then the count drops to 2 while the turn
    // is still held here.
    while (turns.Waiting() == 3) {
        std::this_thread::yield();
    }
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(190));
    EXPECT_EQ(turns.Waiting(), 2u);
    turns.Give();
    // Number 1 got no turn and so noted nothing; 0 and 2 follow in their old order.
    EXPECT_EQ(askers.Order(), (std::vector<int>{0, 2}));
}

TEST(TurnQueue, TheHolderAskingAgainWaitsForItsDeadline)
{
    TurnQueue turns;
    ASSERT_TRUE(turns.Take(Clock::now()));
    const auto start = Clock::now();
    // The deadline is counted from the same start as the check below, so the full 50 ms can be
    // demanded without slack.
    EXPECT_FALSE(turns.Take(start + std::chrono::milliseconds(50)));
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(50));
    // The failed call took itself out of the queue; an entry left behind would stand in line for a
    // turn nobody takes.
    EXPECT_EQ(turns.Waiting(), 0u);
    turns.Give();
}

} // namespace
