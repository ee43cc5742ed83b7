// The fleet engine over simulated printers: a round's records and reasons, a continuous run in
// which a silent printer delays nobody, printers added and removed while it runs, the lock, USB
// printers on the pool, queues through the spooler. Each on every backend the system has.
#include "tests/fleet/fleet_fixture.h"

#include "lcl/lock/printer_access_synchronizer.h"
#include "native/export/tp7xx.h"
#include "route/direct_route.h"

#ifdef _WIN32
#include "fakes/print_queue_win32.h"
#include "fakes/port_key_win32.h"
#else
#include "fakes/private_cupsd.h"
#endif

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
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

// Runs each TEST_P once for every backend that TestedBackends() names; the instantiation near the
// end supplies the parameter. A test has to build its Fleet from Options(), since a Fleet made
// without it would run the default backend each time and leave the others untested.
class FleetTest : public ::testing::TestWithParam<quor::fleet::Backend> {
protected:
    // maxInFlight stays 0 in all tests but the one about the bound on exchanges, which passes 2.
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
            EXPECT_TRUE(result.Ok()) << result.failure.message;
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
        EXPECT_EQ(cases[i].code, result.failure.code) << result.failure.message;
        EXPECT_EQ(cases[i].cause, result.failure.cause) << result.failure.message;
        EXPECT_NE(std::string::npos, result.failure.message.find(cases[i].message))
            << result.failure.message;
    }
}

TEST_P(FleetTest, ARoundsTimeLimitEndsASilentPrintersPoll)
{
    FleetPrinter live(20);
    FleetPrinter silent(21);
    silent.FallSilent();
    Fleet fleet(Options());
    const TargetId liveId = fleet.Add(HostTarget(live.address));
    const TargetId silentId = fleet.Add(HostTarget(silent.address));

    const auto start = std::chrono::steady_clock::now();
    const Results results = PollOnce(fleet, 300);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);

    EXPECT_TRUE(results.at(liveId).front().Ok());
    const PollResult& timedOut = results.at(silentId).front();
    EXPECT_EQ(ResultCode::Timeout, timedOut.failure.code);
    EXPECT_EQ("the round's time limit of 300 ms ran out first", timedOut.failure.message);
    // Closed before the round returned: the simulator sees its client go.
    EXPECT_TRUE(silent.channel->WaitUntilIdle(5s));
}

TEST_P(FleetTest, ASilentPrinterDelaysNobodyInARun)
{
    FleetPrinter live(30);
    FleetPrinter silent(31);
    silent.FallSilent();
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
        EXPECT_TRUE(result.Ok()) << result.failure.message;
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
    // Atomic because the callback reads it while the other thread may be setting it.
    std::atomic<bool> removed{false};
    std::atomic<std::size_t> firstAfterRemoval{0};
    Results results;
    std::thread other([&] {
        std::this_thread::sleep_for(200ms);
        secondId = fleet.Add(HostTarget(second.address, 20));
        std::this_thread::sleep_for(200ms);
        EXPECT_TRUE(fleet.Remove(firstId));
        // The first Remove takes the id out at once, even in the middle of a run, so a second one
        // for the same id finds nothing and returns false.
        EXPECT_FALSE(fleet.Remove(firstId));
        // Set only after Remove has returned. A result of the first printer that the callback sees
        // from here on was delivered after its removal, and that is what firstAfterRemoval counts.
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

    // The second printer is in the fleet for about 200 + 300 = 500 ms at an interval of 20 ms, so
    // some 25 polls are possible. Asking for 5 leaves room for a slow machine.
    EXPECT_GE(results[secondId].size(), 5u);
    // At most the one that was on its way when the removal was handed over.
    EXPECT_LE(firstAfterRemoval.load(), 1u);
    // Only the second printer is left, since removing the first also took it out of the count.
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
    EXPECT_TRUE(result.Ok()) << result.failure.message;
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
    EXPECT_TRUE(results.at(id).front().Ok()) << results.at(id).front().failure.message;
    EXPECT_EQ(RecordOf(engine), RecordOf(results.at(id).front()));
    EXPECT_EQ(ResultCode::Connection, results.at(missing).front().failure.code);
    EXPECT_NE(std::string::npos,
              results.at(missing).front().failure.message.find("cannot connect: "));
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
    EXPECT_TRUE(results.at(id).front().Ok()) << results.at(id).front().failure.message;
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
        EXPECT_TRUE(polls.front().Ok()) << polls.front().failure.message;
    }
}

// Printers whose last poll failed never take the room of those that answer: with room for two
// exchanges, two silent printers that came first fill it in the first round, but once they are
// known to fail they wait behind the live ones and take at most half of it.
TEST_P(FleetTest, SilentPrintersLeaveRoomForLiveOnes)
{
    std::vector<std::unique_ptr<FleetPrinter>> silent;
    Fleet fleet(Options(2));
    for (const int n : {82, 83}) {
        silent.push_back(std::make_unique<FleetPrinter>(n));
        silent.back()->FallSilent();
        fleet.Add(HostTarget(silent.back()->address));
    }
    FleetPrinter first(84);
    FleetPrinter second(85);
    const std::vector<TargetId> live{fleet.Add(HostTarget(first.address)),
                                     fleet.Add(HostTarget(second.address))};

    const Results firstRound = PollOnce(fleet, 300);
    for (const TargetId id : live) {
        EXPECT_EQ(ResultCode::Timeout, firstRound.at(id).front().failure.code)
            << "the silent printers did not fill the room";
    }
    for (int round = 0; round < 2; ++round) {
        const Results results = PollOnce(fleet, 300);
        for (const TargetId id : live) {
            const PollResult& result = results.at(id).front();
            EXPECT_TRUE(result.Ok()) << result.failure.message;
            EXPECT_LT(result.finished - result.due, 200ms);
        }
    }
}

TEST_P(FleetTest, ACallbackThatRaisesEndsTheRunAndReleasesEverything)
{
    FleetPrinter live(80);
    FleetPrinter silent(81);
    silent.FallSilent();
    Fleet fleet(Options());
    fleet.Add(HostTarget(live.address, 50));
    const TargetId silentId = fleet.Add(HostTarget(silent.address, 50));
    EXPECT_THROW(fleet.Run([](const PollResult&) { throw std::runtime_error("the host's own"); }),
                 std::runtime_error);
    EXPECT_TRUE(silent.channel->WaitUntilIdle(5s));
    // The silent printer's lock was given back: a round finds it free.
    silent.engine.SetFaults({});
    const Results results = PollOnce(fleet);
    EXPECT_TRUE(results.at(silentId).front().Ok()) << results.at(silentId).front().failure.message;
}

TEST_P(FleetTest, ATargetThatNamesNoPrinterIsRefused)
{
    Fleet fleet(Options());
    // The four refused targets are an empty name, port 0, a slash in the host and an interval of 0
    // ms for an otherwise good address. Add throws before it keeps anything, which is why the size
    // is still 0 afterwards.
    EXPECT_THROW(fleet.Add(HostTarget("")), quor::fleet::InvalidTarget);
    EXPECT_THROW(fleet.Add(HostTarget("127.0.4.1:0")), quor::fleet::InvalidTarget);
    EXPECT_THROW(fleet.Add(HostTarget("printer/1")), quor::fleet::InvalidTarget);
    EXPECT_THROW(fleet.Add(HostTarget("127.0.4.1", 0)), quor::fleet::InvalidTarget);
    EXPECT_EQ(0u, fleet.Size());
    // An empty fleet's round is over at once.
    EXPECT_TRUE(PollOnce(fleet).empty());
}

// The first 32 bytes of a web server's answer, as a printer's port gives them when a web server
// listens there: no status record, whatever the date.
sim::StatusRecord WebServerAnswer()
{
    const char page[] = "HTTP/1.1 200 OK\r\nDate: Fri, 05 Jan 2024 10:00:00 GMT\r\n";
    sim::StatusRecord record{};
    std::memcpy(record.data(), page, record.size());
    return record;
}

// A reply that cannot be the printer's is no status, in the engine and in the C API's results,
// as in a single call's decoding; its bytes stay in the result.
TEST_P(FleetTest, AReplyThatIsNoStatusRecordSaysSoAndKeepsItsBytes)
{
    FleetPrinter web(90);
    web.engine.SetStatus(WebServerAnswer());
    Fleet fleet(Options());
    const TargetId id = fleet.Add(HostTarget(web.address));
    const Results results = PollOnce(fleet);
    const PollResult& result = results.at(id).front();
    EXPECT_EQ(ResultCode::NotAStatusRecord, result.failure.code);
    EXPECT_EQ(Cause::NotAStatusRecord, result.failure.cause);
    EXPECT_EQ(0u, result.failure.message.find("not a status record: ")) << result.failure.message;
    EXPECT_EQ(RecordOf(web.engine), RecordOf(result));
}

TEST(FleetCApi, AReplyThatIsNoStatusRecordSaysSoAndKeepsItsBytes)
{
    FleetPrinter web(91);
    web.engine.SetStatus(WebServerAnswer());
    tp7xx_fleet* fleet = nullptr;
    ASSERT_EQ(TP7XX_OK, tp7xx_fleet_create(0, &fleet));
    std::uint64_t id = 0;
    ASSERT_EQ(TP7XX_OK, tp7xx_fleet_add_host(fleet, web.address.c_str(), &id));
    struct Seen {
        int result = TP7XX_OK;
        std::string message;
        std::vector<std::uint8_t> record;
    } seen;
    EXPECT_EQ(TP7XX_OK, tp7xx_fleet_poll(
                            fleet, 20000,
                            [](void* context, const tp7xx_fleet_result* result) {
                                auto& into = *static_cast<Seen*>(context);
                                into.result = result->result;
                                into.message = result->message;
                                into.record.assign(result->record,
                                                   result->record + TP7XX_STATUS_LENGTH);
                            },
                            &seen));
    tp7xx_fleet_destroy(fleet);
    EXPECT_EQ(TP7XX_ERROR_NOT_A_STATUS_RECORD, seen.result);
    EXPECT_EQ(0u, seen.message.find("not a status record: ")) << seen.message;
    EXPECT_EQ(RecordOf(web.engine), seen.record);
}

// A USB printer another program holds is tried again as a network one is, without a pool thread
// waiting for its lock: a printer behind it on the one pool thread is not held up.
TEST_P(FleetTest, AUsbPrinterHeldElsewhereHoldsUpNoPoolThread)
{
    sim::Engine heldEngine;
    sim::Engine freeEngine;
    const auto held = ServeOverUsbStandIn(heldEngine, L"tp7xx-fleet-usb-held");
    const auto free = ServeOverUsbStandIn(freeEngine, L"tp7xx-fleet-usb-free");
    FleetOptions options = Options();
    options.usbThreads = 1;
    Fleet fleet(options);
    const TargetId heldId = fleet.Add(DeviceTarget(held->Target()));
    const TargetId freeId = fleet.Add(DeviceTarget(free->Target()));

    // The lock is named as every surface names a device's.
    std::promise<void> taken;
    std::thread holder([&, printer = quor::native::DeviceRoute(held->Target()).printer] {
        const quor::lcl::PrinterAccessSynchronizer lock(printer, 0);
        taken.set_value();
        std::this_thread::sleep_for(1500ms);
    });
    taken.get_future().wait();
    const Results results = PollOnce(fleet);
    holder.join();

    const PollResult& freeResult = results.at(freeId).front();
    EXPECT_TRUE(freeResult.Ok()) << freeResult.failure.message;
    EXPECT_LT(freeResult.finished - freeResult.due, 1000ms);
    const PollResult& heldResult = results.at(heldId).front();
    EXPECT_TRUE(heldResult.Ok()) << heldResult.failure.message;
    EXPECT_EQ(RecordOf(heldEngine), RecordOf(heldResult));
    EXPECT_GE(heldResult.finished - heldResult.due, 1400ms);
}

// A host text reads as in a single call: an IPv4 address written as IPv6 is that printer, and
// the shorthand and hex forms are no address at all (nothing is looked up for them).
TEST_P(FleetTest, HostTextsAreReadAsInASingleCall)
{
    FleetPrinter printer(92);
    Fleet fleet(Options());
    const TargetId mapped = fleet.Add(HostTarget("[::ffff:" + printer.address + "]:9100"));
    for (const char* text : {"0x7f.0.0.1", "127.1", "0x7f.0.0.1:9100"}) {
        SCOPED_TRACE(text);
        try {
            fleet.Add(HostTarget(text));
            ADD_FAILURE() << "added";
        } catch (const quor::fleet::InvalidTarget& refused) {
            EXPECT_NE(std::string::npos, std::string(refused.what()).find("is no IPv4 address"))
                << refused.what();
        }
    }
    const Results results = PollOnce(fleet);
    ASSERT_EQ(1u, results.size());
    EXPECT_TRUE(results.at(mapped).front().Ok()) << results.at(mapped).front().failure.message;
    EXPECT_EQ(RecordOf(printer.engine), RecordOf(results.at(mapped).front()));
}

// A poll asked for during a run comes at once and leaves the printer's regular times as they
// were; one asked for while a poll of the printer is on its way is answered by that poll.
TEST_P(FleetTest, APollAskedForComesAtOnceAndKeepsTheRegularTimes)
{
    FleetPrinter printer(93);
    FleetPrinter silent(94);
    silent.FallSilent();
    Fleet fleet(Options());
    const TargetId id = fleet.Add(HostTarget(printer.address, 700));
    const TargetId silentId = fleet.Add(HostTarget(silent.address, 700));
    const TargetId gone = fleet.Add(HostTarget(FleetAddress(95), 700));
    EXPECT_TRUE(fleet.Remove(gone));
    EXPECT_FALSE(fleet.PollNow(gone));
    EXPECT_FALSE(fleet.PollNow(0));
    EXPECT_FALSE(fleet.PollNow(12345));

    std::atomic<quor::fleet::Clock::rep> askedAt{0};
    Results results;
    std::thread asker([&] {
        std::this_thread::sleep_for(250ms);
        askedAt = quor::fleet::Clock::now().time_since_epoch().count();
        EXPECT_TRUE(fleet.PollNow(id));
        // Its first poll is due at 350 ms: this one comes before and answers for it.
        EXPECT_TRUE(fleet.PollNow(silentId));
        std::this_thread::sleep_for(250ms);
        EXPECT_TRUE(fleet.PollNow(silentId)); // on its way: nothing new
        std::this_thread::sleep_for(800ms);
        fleet.Stop();
    });
    fleet.Run([&](const PollResult& result) { results[result.target].push_back(result); });
    asker.join();

    const std::vector<PollResult>& polls = results[id];
    ASSERT_GE(polls.size(), 3u);
    for (const PollResult& poll : polls) {
        EXPECT_TRUE(poll.Ok()) << poll.failure.message;
    }
    const quor::fleet::Clock::time_point asked{quor::fleet::Clock::duration(askedAt.load())};
    EXPECT_GE(polls[1].due, asked);
    EXPECT_LT(polls[1].finished - asked, 500ms);
    // The regular times run on from the first poll as if nothing had been asked.
    EXPECT_EQ(polls[0].due + 700ms, polls[2].due);
    // The silent printer got one request in all: the poll asked for, which is still waiting for
    // its reply.
    EXPECT_TRUE(WaitForWire(silent.engine, 3));
    EXPECT_EQ(sim::Bytes({0x1B, 0x41, 0x00}), silent.engine.WireLog());
    EXPECT_EQ(0u, results.count(silentId));
    EXPECT_TRUE(silent.channel->WaitUntilIdle(5s));
}

// The loop a fleet gets by default, and the other system's, which it refuses.
TEST(FleetBackends, TheDefaultAndTheOtherSystems)
{
    FleetOptions other;
#ifdef _WIN32
    EXPECT_STREQ("WSAPoll", Fleet().BackendName());
    other.backend = quor::fleet::Backend::Epoll;
#else
    EXPECT_STREQ("epoll", Fleet().BackendName());
    other.backend = quor::fleet::Backend::WsaPoll;
#endif
    EXPECT_THROW(Fleet{other}, std::runtime_error);
}

INSTANTIATE_TEST_SUITE_P(Backends, FleetTest, ::testing::ValuesIn(TestedBackends()), BackendText);

} // namespace
} // namespace tp7xx::test
