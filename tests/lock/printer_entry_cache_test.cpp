// The bounded cache of what the lock keeps per printer, with values that count their openings
// and closings.
#include "lcl/lock/printer_entry_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using quor::lcl::PrinterEntryCache;

// A value whose destructor writes its name to a list, which shows what was closed and in which
// order. A copy would record a second closing for one opening, so copying is ruled out. The list
// is held by reference and must outlive the value.
struct Opened {
    explicit Opened(std::wstring name, std::vector<std::wstring>& closed)
        : name(std::move(name)), closed(closed)
    {
    }
    ~Opened() { closed.push_back(name); }
    Opened(const Opened&) = delete;
    Opened& operator=(const Opened&) = delete;

    std::wstring name;
    std::vector<std::wstring>& closed;
};

std::size_t Two() { return 2; }

struct Counted {
    PrinterEntryCache<Opened>::Lease Take(const std::wstring& name)
    {
        // The opener runs only when the table has no entry for the name, so openings counts
        // misses, not calls.
        return cache.Take(name, [&] {
            ++openings;
            return std::make_unique<Opened>(name, closed);
        });
    }

    // Declared before the cache and so destroyed after it: entries still kept when a test ends
    // write to this list as the cache goes away.
    std::vector<std::wstring> closed;
    int openings = 0;
    PrinterEntryCache<Opened> cache{Two};
};

TEST(PrinterEntryCache, KeepsTheMostRecentlyGivenBackAndClosesTheOldestBeyondItsBound)
{
    Counted counted;
    // The returned lease is a temporary, so each such line takes an entry and gives it back at
    // once.
    counted.Take(L"a");
    counted.Take(L"b");
    counted.Take(L"a"); // again: no opening, and now the most recent
    EXPECT_EQ(counted.openings, 2);
    EXPECT_TRUE(counted.closed.empty());
    // From oldest to newest the table holds b, a; c makes three against a bound of two, so b goes.
    // Taking b again then pushes out a.
    counted.Take(L"c");
    EXPECT_EQ(counted.closed, std::vector<std::wstring>{L"b"});
    EXPECT_EQ(counted.cache.Size(), 2u);
    counted.Take(L"b"); // opened anew
    EXPECT_EQ(counted.openings, 4);
    EXPECT_EQ(counted.closed, (std::vector<std::wstring>{L"b", L"a"}));
}

TEST(PrinterEntryCache, ALeasedEntryIsNeverClosedAndTheBoundComesBackWhenItIsGiven)
{
    Counted counted;
    std::vector<PrinterEntryCache<Opened>::Lease> held;
    for (const wchar_t* name : {L"a", L"b", L"c", L"d"}) {
        held.push_back(counted.Take(name));
    }
    EXPECT_EQ(counted.cache.Size(), 4u);
    EXPECT_TRUE(counted.closed.empty());
    // Two users of one entry: it stays while either holds it.
    auto second = counted.Take(L"a");
    held.erase(held.begin());
    EXPECT_TRUE(counted.closed.empty());
    EXPECT_EQ(second->name, L"a");
    // b, c and d come back in turn: b is closed at four entries, c at three, and d stays because
    // only it and the leased a are left.
    held.clear();
    EXPECT_EQ(counted.closed, (std::vector<std::wstring>{L"b", L"c"}));
    second = {};
    EXPECT_EQ(counted.cache.Size(), 2u);
    EXPECT_EQ(counted.openings, 4);
}

// A handle finds its printer's entry while the table keeps it, for its own name only, and keeps
// nothing of an entry the table closes: the bound holds whatever handles there are.
TEST(PrinterEntryCache, AHandleFindsItsEntryWhileKeptAndNeverKeepsOneBeyondTheBound)
{
    Counted counted;
    const auto take = [&](PrinterEntryCache<Opened>::Handle& handle, const std::wstring& name) {
        return counted.cache.Take(handle, name, [&] {
            ++counted.openings;
            return std::make_unique<Opened>(name, counted.closed);
        });
    };
    PrinterEntryCache<Opened>::Handle a;
    PrinterEntryCache<Opened>::Handle b;
    PrinterEntryCache<Opened>::Handle c;
    EXPECT_EQ(take(a, L"a")->name, L"a");
    EXPECT_EQ(take(a, L"a")->name, L"a");
    EXPECT_EQ(counted.Take(L"a")->name, L"a"); // by name: the same entry
    EXPECT_EQ(counted.openings, 1);
    // A handle asked for another name finds that one, not the one it points to.
    EXPECT_EQ(take(a, L"b")->name, L"b");
    EXPECT_EQ(take(b, L"b")->name, L"b");
    EXPECT_EQ(counted.openings, 2);
    take(c, L"c");
    EXPECT_EQ(counted.closed, std::vector<std::wstring>{L"a"}); // the oldest
    // A handle shares the entry another caller holds.
    {
        const auto held = counted.Take(L"c");
        EXPECT_EQ(&*take(c, L"c"), &*held);
    }
    EXPECT_EQ(counted.openings, 3);
    // "b", the oldest now, is closed though two handles point to it; each finds it gone and
    // opens it again as a Take by name would, and the bound holds.
    EXPECT_EQ(take(a, L"a")->name, L"a");
    EXPECT_EQ(counted.closed, (std::vector<std::wstring>{L"a", L"b"}));
    EXPECT_EQ(take(b, L"b")->name, L"b");
    EXPECT_EQ(counted.openings, 5);
    EXPECT_EQ(counted.closed, (std::vector<std::wstring>{L"a", L"b", L"c"}));
    EXPECT_EQ(counted.cache.Size(), 2u);
}

TEST(PrinterEntryCache, AFailedOpeningLeavesTheTableAsItWas)
{
    Counted counted;
    counted.Take(L"a");
    // This opener bypasses the counter, so openings is 1 for a and reaches 2 only when b is opened
    // after the failure.
    EXPECT_THROW(
        counted.cache.Take(
            L"b", []() -> std::unique_ptr<Opened> { throw std::runtime_error("refused"); }),
        std::runtime_error);
    EXPECT_EQ(counted.cache.Size(), 1u);
    counted.Take(L"b");
    EXPECT_EQ(counted.openings, 2);
}

// One printer whose opening takes until the test lets it go.
class SlowOpening {
public:
    void Let()
    {
        const std::lock_guard<std::mutex> guard(mutex);
        let = true;
        changed.notify_all();
    }
    // Runs inside the opener. Both flags change under the mutex and are tested as wait conditions,
    // so a signal sent before the other side waits is not lost.
    void Wait()
    {
        std::unique_lock<std::mutex> guard(mutex);
        started = true;
        changed.notify_all();
        changed.wait(guard, [this] { return let; });
    }
    void WaitUntilStarted()
    {
        std::unique_lock<std::mutex> guard(mutex);
        changed.wait(guard, [this] { return started; });
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    bool let = false;
};

TEST(PrinterEntryCache, OpeningOnePrinterNeverKeepsAnotherWaiting)
{
    Counted counted;
    SlowOpening slow;
    // Let comes only after the quick calls, so a table locked during an opening would hang this
    // test. This opener leaves the count alone, hence 1 for "quick".
    std::thread opener([&] {
        counted.cache.Take(L"slow", [&] {
            slow.Wait();
            return std::make_unique<Opened>(L"slow", counted.closed);
        });
    });
    slow.WaitUntilStarted();
    // While "slow" is being opened, other printers are opened, taken and given back.
    counted.Take(L"quick");
    counted.Take(L"quick");
    EXPECT_EQ(counted.openings, 1);
    slow.Let();
    opener.join();
    EXPECT_EQ(counted.cache.Size(), 2u);
}

TEST(PrinterEntryCache, TwoThreadsOpeningOnePrinterKeepOneEntry)
{
    Counted counted;
    SlowOpening slow;
    // Both threads miss and open a value. This one is held in its opener until the other has
    // stored "second", then gets a lease on that.
    std::thread first([&] {
        auto lease = counted.cache.Take(L"p", [&] {
            slow.Wait();
            return std::make_unique<Opened>(L"first", counted.closed);
        });
        EXPECT_EQ(lease->name, L"second");
    });
    slow.WaitUntilStarted();
    auto lease = counted.cache.Take(
        L"p", [&] { return std::make_unique<Opened>(L"second", counted.closed); });
    slow.Let();
    first.join();
    // The later one was in the table first; the other was closed, outside the table's lock.
    EXPECT_EQ(counted.closed, std::vector<std::wstring>{L"first"});
    EXPECT_EQ(lease->name, L"second");
    EXPECT_EQ(counted.cache.Size(), 1u);
}

TEST(PrinterEntryCache, ForgottenEntriesLeaveTheTableWithoutBeingClosed)
{
    Counted counted;
    auto held = counted.Take(L"held");
    counted.Take(L"idle");
    std::vector<std::wstring> abandoned;
    counted.cache.LockTable();
    // Visits leased and idle entries alike, between LockTable and UnlockTable.
    counted.cache.ForgetWhileLocked([&](Opened& opened) { abandoned.push_back(opened.name); });
    counted.cache.UnlockTable();
    EXPECT_EQ(abandoned.size(), 2u);
    EXPECT_TRUE(held.Forgotten());
    held = {}; // gives nothing back to the table
    EXPECT_TRUE(counted.closed.empty());
    EXPECT_EQ(counted.cache.Size(), 0u);
    // A printer asked for again is opened anew.
    counted.Take(L"held");
    EXPECT_EQ(counted.openings, 3);
}

} // namespace
