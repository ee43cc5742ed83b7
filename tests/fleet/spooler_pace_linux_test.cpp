// Queues on a CUPS scheduler that fails or falls silent (a scheduler of the tests' own, as
// CUPS_SERVER): the fleet learns it from one question, every other queue has the failure at once,
// and neither the questions nor their waits take anything from USB or network printers.
#include "tests/fleet/fleet_fixture.h"

#include "fleet/spooler_gates.h"
#include "tests/fakes/fake_cups_scheduler.h"
#include "tests/fakes/private_cupsd.h"

#include <thread>

namespace tp7xx::test {
namespace {

using namespace std::chrono_literals;
using quor::fleet::Fleet;
using quor::fleet::PollResult;
using quor::fleet::ResultCode;
using quor::fleet::TargetId;
using quor::native::Cause;

std::vector<TargetId> AddQueues(Fleet& fleet, int count, const std::wstring& prefix)
{
    std::vector<TargetId> ids;
    for (int i = 0; i < count; ++i) {
        ids.push_back(fleet.Add(QueueTarget(prefix + std::to_wstring(i))));
    }
    return ids;
}

TEST(SpoolerPace, ManyQueuesOnAFailingSchedulerCostOneQuestionAtItsPace)
{
    FakeCupsScheduler scheduler(FakeCupsScheduler::Garbage());
    const ScopedEnvironmentVariable server("CUPS_SERVER", scheduler.SocketPath());
    Fleet fleet;
    const std::vector<TargetId> queues = AddQueues(fleet, 16, L"TP7xx-Pace-");

    const auto start = quor::fleet::Clock::now();
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        const Results results = PollOnce(fleet);
        ASSERT_EQ(queues.size(), results.size());
        for (const TargetId id : queues) {
            const PollResult& result = results.at(id).front();
            EXPECT_EQ(ResultCode::SpoolerUnavailable, result.failure.code);
            EXPECT_EQ(Cause::SpoolerUnavailable, result.failure.cause);
            // The words of the one question's failure, which name the scheduler.
            EXPECT_NE(std::string::npos, result.failure.message.find(scheduler.SocketPath()))
                << result.failure.message;
            EXPECT_LT(result.finished - result.due, 1s);
        }
        std::this_thread::sleep_for(300ms);
    }
    // One question to learn it failed, then at most one a pace.
    const auto took = quor::fleet::Clock::now() - start;
    EXPECT_GE(scheduler.Requests(), 1u);
    EXPECT_LE(scheduler.Requests(),
              2u + static_cast<std::size_t>(took / quor::fleet::SpoolerGates::SilentPace));
}

TEST(SpoolerPace, ASilentSchedulerTakesNothingFromUsbAndNetworkPrinters)
{
    FleetPrinter network(110);
    sim::Engine usbEngine;
    const auto usb = ServeOverUsbStandIn(usbEngine, L"tp7xx-fleet-pace-usb");
    // The fleet goes after the scheduler, which ends the question it holds when it stops.
    Fleet fleet;
    FakeCupsScheduler scheduler(FakeCupsScheduler::Silent());
    const ScopedEnvironmentVariable server("CUPS_SERVER", scheduler.SocketPath());
    const std::vector<TargetId> queues = AddQueues(fleet, 8, L"TP7xx-Silent-");
    const TargetId usbId = fleet.Add(DeviceTarget(usb->Target()));
    const TargetId networkId = fleet.Add(HostTarget(network.address));

    for (const int limitMs : {1500, 300, 300}) {
        SCOPED_TRACE(limitMs);
        const Results results = PollOnce(fleet, limitMs);
        for (const TargetId live : {usbId, networkId}) {
            const PollResult& result = results.at(live).front();
            EXPECT_TRUE(result.Ok()) << result.failure.message;
            EXPECT_LT(result.finished - result.due, 1s);
        }
        for (const TargetId id : queues) {
            EXPECT_EQ(ResultCode::Timeout, results.at(id).front().failure.code);
        }
        // One question, still waiting for its answer: no queue asks another meanwhile, the one
        // that asked included.
        EXPECT_EQ(1u, scheduler.Requests());
    }
}

} // namespace
} // namespace tp7xx::test
