// The fleet engine over simulated printers: a round's records and reasons, a continuous run in
// which a silent printer delays nobody, printers added and removed while it runs, the lock, USB
// printers on the pool, queues through the spooler. Each on every backend the system has.
#include "tests/fleet/fleet_fixture.h"

#include "lcl/lock/printer_access_synchronizer.h"

#ifdef _WIN32
#include "fakes/print_queue_win32.h"
#include "fakes/port_key_win32.h"
#else
#include "fakes/private_cupsd.h"
#endif

#include <atomic>
#include <chrono>
#include <thread>

namespace tp7xx::test {
namespace {

using namespace std::chrono_literals;
using quor::fleet::Fleet;
using quor::fleet::FleetOptions;
using quor::fleet::PollResult;
using quor::fleet::ResultCode;
using quor::fleet::TargetId;
using quor::native::Cause;

class FleetTest : public ::testing::TestWithParam<quor::fleet::Backend> {
protected:
    FleetOptions Options(std::size_t maxInFlight = 0) const
    {
        FleetOptions options;
        options.backend = GetParam();
        options.maxInFlight = maxInFlight;
        return options;
    }
};

TEST_P(FleetTest, ARoundBringsEveryPrintersOwnRecord)
{
    FleetPrinter idle(1);
    FleetPrinter printing(2);
    printing.engine.SetPrintState(sim::PrintState::Printing);
    FleetPrinter failing(3);
    failing.engine.SetPrintState(sim::PrintState::Error);
    Fleet fleet(Options());
    const std::map<TargetId, const FleetPrinter*> printers{
        {fleet.Add(HostTarget(idle.address)), &idle},
        {fleet.Add(HostTarget(printing.address + ":9100")), &printing},
        {fleet.Add(HostTarget(failing.address)), &failing}};
    EXPECT_EQ(3u, fleet.Size());

    // Twice: a second round opens every connection anew.
    for (int round = 0; round < 2; ++round) {
        const Results results = PollOnce(fleet);
        ASSERT_EQ(3u, results.size());
        for (const auto& [id, printer] : printers) {
            SCOPED_TRACE(printer->address);
            ASSERT_EQ(1u, results.at(id).size());
            const PollResult& result = results.at(id).front();
            EXPECT_TRUE(result.Ok()) << result.message;
            EXPECT_EQ(RecordOf(printer->engine), RecordOf(result));
            EXPECT_LE(result.due, result.finished);
        }
    }
    for (const auto& [id, printer] : printers) {
        EXPECT_TRUE(printer->channel->WaitUntilIdle(5s)) << "a connection stayed open";
        EXPECT_EQ(0u, printer->engine.OverlapCount());
        // The status request and nothing else, once per round.
        EXPECT_EQ(sim::Bytes({0x1B, 0x41, 0x00, 0x1B, 0x41, 0x00}), printer->engine.WireLog());
    }
}

TEST_P(FleetTest, EachFailureHasItsReason)
{
    FleetPrinter shortReply(10);
    sim::Faults cut;
    cut.closeAfterReplyBytes = 12;
    shortReply.engine.SetFaults(cut);
    Fleet fleet(Options());
    struct Case {
        std::string name;
        quor::fleet::Target target;
        ResultCode code;
        Cause cause;
        std::string message;
    };
    const std::vector<Case> cases{
        {"refused", HostTarget(FleetAddress(11)), ResultCode::Connection, Cause::Refused,
         "cannot connect: "},
        {"short reply", HostTarget(shortReply.address), ResultCode::Io, Cause::ShortReply,
         "the reply came short: connection closed by the printer after 12 of 32 bytes"},
        {"unknown name", HostTarget("no-such-printer.invalid"), ResultCode::NotFound,
         Cause::HostNotResolved,
         "the host name 'no-such-printer.invalid' does not resolve to an address"},
        {"unknown queue", QueueTarget(L"TP7xx fleet no such queue"), ResultCode::NotFound,
         Cause::UnknownQueue, "knows no print queue 'TP7xx fleet no such queue'"},
    };
    std::vector<TargetId> ids;
    for (const Case& c : cases) {
        ids.push_back(fleet.Add(c.target));
    }
    const Results results = PollOnce(fleet);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        ASSERT_EQ(1u, results.at(ids[i]).size());
        const PollResult& result = results.at(ids[i]).front();
        EXPECT_EQ(cases[i].code, result.code) << result.message;
        EXPECT_EQ(cases[i].cause, result.cause) << result.message;
        EXPECT_NE(std::string::npos, result.message.find(cases[i].message)) << result.message;
    }
}

TEST_P(FleetTest, ARoundsTimeLimitEndsASilentPrintersPoll)
{
    FleetPrinter live(20);
    FleetPrinter silent(21);
    sim::Faults never;
    never.neverAnswer = true;
    silent.engine.SetFaults(never);
    Fleet fleet(Options());
    const TargetId liveId = fleet.Add(HostTarget(live.address));
    const TargetId silentId = fleet.Add(HostTarget(silent.address));

    const auto start = std::chrono::steady_clock::now();
    const Results results = PollOnce(fleet, 300);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);

    EXPECT_TRUE(results.at(liveId).front().Ok());
    const PollResult& timedOut = results.at(silentId).front();
    EXPECT_EQ(ResultCode::Timeout, timedOut.code);
    EXPECT_EQ("the round's time limit of 300 ms ran out first", timedOut.message);
    // Closed before the round returned: the simulator sees its client go.
    EXPECT_TRUE(silent.channel->WaitUntilIdle(5s));
}

TEST_P(FleetTest, ASilentPrinterDelaysNobodyInARun)
{
    FleetPrinter live(30);
    FleetPrinter silent(31);
    sim::Faults never;
    never.neverAnswer = true;
    silent.engine.SetFaults(never);
    Fleet fleet(Options());
    const TargetId liveId = fleet.Add(HostTarget(live.address, 50));
    fleet.Add(HostTarget(silent.address, 50));

    Results results;
    std::thread stopper([&] {
        std::this_thread::sleep_for(1s);
        fleet.Stop();
    });
    fleet.Run([&](const PollResult& result) { results[result.target].push_back(result); });
    stopper.join();

    // About 20 polls in the second at 50 ms; the silent printer's reply bound is 10 s, so it has
    // none yet, and the live one was not held up by it.
    EXPECT_GE(results[liveId].size(), 10u);
    EXPECT_EQ(1u, results.size());
    for (const PollResult& result : results[liveId]) {
        EXPECT_TRUE(result.Ok()) << result.message;
    }
    // A stopped run leaves no connection open.
    EXPECT_TRUE(silent.channel->WaitUntilIdle(5s));
    EXPECT_TRUE(live.channel->WaitUntilIdle(5s));
}

TEST_P(FleetTest, PrintersComeAndGoWhileItRuns)
{
    FleetPrinter first(40);
    FleetPrinter second(41);
    Fleet fleet(Options());
    const TargetId firstId = fleet.Add(HostTarget(first.address, 20));
    std::atomic<TargetId> secondId{0};
    std::atomic<bool> removed{false};
    std::atomic<std::size_t> firstAfterRemoval{0};
    Results results;
    std::thread other([&] {
        std::this_thread::sleep_for(200ms);
        secondId = fleet.Add(HostTarget(second.address, 20));
        std::this_thread::sleep_for(200ms);
        EXPECT_TRUE(fleet.Remove(firstId));
        EXPECT_FALSE(fleet.Remove(firstId));
        removed = true;
        std::this_thread::sleep_for(300ms);
        fleet.Stop();
    });
    fleet.Run([&](const PollResult& result) {
        results[result.target].push_back(result);
        if (removed && result.target == firstId) {
            ++firstAfterRemoval;
        }
    });
    other.join();

    EXPECT_GE(results[secondId].size(), 5u);
    // At most the one that was on its way when the removal was handed over.
    EXPECT_LE(firstAfterRemoval.load(), 1u);
    EXPECT_EQ(1u, fleet.Size());
    EXPECT_FALSE(fleet.Remove(12345));
}

TEST_P(FleetTest, APrinterHeldByAnotherIsTriedAgainWithinItsLockTime)
{
    FleetPrinter printer(50);
    Fleet fleet(Options());
    const TargetId id = fleet.Add(HostTarget(printer.address));
    std::thread holder;
    {
        // The lock is named after the address, as a host call's would be.
        auto held = std::make_unique<quor::lcl::PrinterAccessSynchronizer>(
            quor::lcl::NetworkPrinterInfo(Wide(printer.address)), 0);
        holder = std::thread([held = std::move(held)]() mutable {
            std::this_thread::sleep_for(300ms);
            held.reset();
        });
    }
    const Results results = PollOnce(fleet);
    holder.join();
    const PollResult& result = results.at(id).front();
    EXPECT_TRUE(result.Ok()) << result.message;
    EXPECT_GE(result.finished - result.due, 250ms);
}

TEST_P(FleetTest, AUsbPrinterIsPolledOnThePool)
{
    sim::Engine engine;
    engine.SetPrintState(sim::PrintState::Printing);
    const auto usb = ServeOverUsbStandIn(engine, L"tp7xx-fleet-usb");
    Fleet fleet(Options());
    const TargetId id = fleet.Add(DeviceTarget(usb->Target()));
#ifdef _WIN32
    const TargetId missing = fleet.Add(DeviceTarget(L"\\\\.\\pipe\\tp7xx-fleet-no-such-pipe"));
#else
    const TargetId missing = fleet.Add(DeviceTarget(L"/dev/tp7xx-fleet-no-such-device"));
#endif
    const Results results = PollOnce(fleet);
    EXPECT_TRUE(results.at(id).front().Ok()) << results.at(id).front().message;
    EXPECT_EQ(RecordOf(engine), RecordOf(results.at(id).front()));
    EXPECT_EQ(ResultCode::Connection, results.at(missing).front().code);
    EXPECT_NE(std::string::npos, results.at(missing).front().message.find("cannot connect: "));
}

TEST_P(FleetTest, AQueueTakesItsPortsRoute)
{
    FleetPrinter printer(60);
#ifdef _WIN32
    const std::wstring port = L"IP_" + Wide(printer.address);
    PortKey key(port);
    ASSERT_TRUE(key.Created() && key.Set(L"IPAddress", Wide(printer.address)));
    ScopedPrintQueue queue(UniqueQueueName(L"tp7xx fleet"), port);
    const std::wstring name = queue.Name();
#else
    ScopedCupsQueue queue("TP7xx-Fleet-Queue", "socket://" + printer.address + ":9100");
    const std::wstring name = queue.WideName();
#endif
    Fleet fleet(Options());
    const TargetId id = fleet.Add(QueueTarget(name));
    const Results results = PollOnce(fleet);
    EXPECT_TRUE(results.at(id).front().Ok()) << results.at(id).front().message;
    EXPECT_EQ(RecordOf(printer.engine), RecordOf(results.at(id).front()));
}

TEST_P(FleetTest, ABoundOnExchangesInFlightStillPollsEveryPrinter)
{
    std::vector<std::unique_ptr<FleetPrinter>> printers;
    Fleet fleet(Options(2));
    for (int n = 70; n < 78; ++n) {
        printers.push_back(std::make_unique<FleetPrinter>(n));
        fleet.Add(HostTarget(printers.back()->address));
    }
    const Results results = PollOnce(fleet);
    EXPECT_EQ(2u, fleet.InFlightBound());
    ASSERT_EQ(8u, results.size());
    for (const auto& [id, polls] : results) {
        EXPECT_TRUE(polls.front().Ok()) << polls.front().message;
    }
}

TEST_P(FleetTest, ACallbackThatRaisesEndsTheRunAndReleasesEverything)
{
    FleetPrinter live(80);
    FleetPrinter silent(81);
    sim::Faults never;
    never.neverAnswer = true;
    silent.engine.SetFaults(never);
    Fleet fleet(Options());
    fleet.Add(HostTarget(live.address, 50));
    const TargetId silentId = fleet.Add(HostTarget(silent.address, 50));
    EXPECT_THROW(fleet.Run([](const PollResult&) { throw std::runtime_error("the host's own"); }),
                 std::runtime_error);
    EXPECT_TRUE(silent.channel->WaitUntilIdle(5s));
    // The silent printer's lock was given back: a round finds it free.
    silent.engine.SetFaults({});
    const Results results = PollOnce(fleet);
    EXPECT_TRUE(results.at(silentId).front().Ok()) << results.at(silentId).front().message;
}

TEST_P(FleetTest, ATargetThatNamesNoPrinterIsRefused)
{
    Fleet fleet(Options());
    EXPECT_THROW(fleet.Add(HostTarget("")), quor::fleet::InvalidTarget);
    EXPECT_THROW(fleet.Add(HostTarget("127.0.4.1:0")), quor::fleet::InvalidTarget);
    EXPECT_THROW(fleet.Add(HostTarget("printer/1")), quor::fleet::InvalidTarget);
    EXPECT_THROW(fleet.Add(HostTarget("127.0.4.1", 0)), quor::fleet::InvalidTarget);
    EXPECT_EQ(0u, fleet.Size());
    // An empty fleet's round is over at once.
    EXPECT_TRUE(PollOnce(fleet).empty());
}

// The loop a fleet gets by default, and io_uring's fallback where the kernel refuses it.
TEST(FleetBackends, TheDefaultAndTheFallback)
{
#ifdef _WIN32
    EXPECT_STREQ("WSAPoll", Fleet().BackendName());
    EXPECT_THROW(Fleet(FleetOptions{0, 1, quor::fleet::Backend::Epoll}), std::runtime_error);
#else
    EXPECT_STREQ("epoll", Fleet().BackendName());
    const Fleet preferring(FleetOptions{0, 1, quor::fleet::Backend::PreferIoUring});
    bool refused = false;
    try {
        const Fleet ring(FleetOptions{0, 1, quor::fleet::Backend::IoUring});
    } catch (const std::runtime_error&) {
        refused = true;
    }
    EXPECT_STREQ(refused ? "epoll" : "io_uring", preferring.BackendName());
#endif
}

INSTANTIATE_TEST_SUITE_P(Backends, FleetTest, ::testing::ValuesIn(TestedBackends()), BackendText);

} // namespace
} // namespace tp7xx::test
