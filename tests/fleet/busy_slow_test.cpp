// A printer whose lock another program keeps past the lock time is busy, over the network and
// over USB alike, after the single call's 5 s and not later; the loop waits for neither.
#include "tests/fleet/fleet_fixture.h"

#include "lcl/lock/printer_access_synchronizer.h"
#include "route/direct_route.h"

#include <future>
#include <thread>

namespace tp7xx::test {
namespace {

using namespace std::chrono_literals;
using quor::fleet::ResultCode;
using quor::native::Cause;

class FleetBusy : public ::testing::TestWithParam<quor::fleet::Backend> {};

TEST_P(FleetBusy, APrinterHeldPastTheLockTimeIsBusy)
{
    FleetPrinter network(100);
    sim::Engine usbEngine;
    const auto usb = ServeOverUsbStandIn(usbEngine, L"tp7xx-fleet-usb-busy");
    quor::fleet::FleetOptions options;
    options.backend = GetParam();
    quor::fleet::Fleet fleet(options);
    const auto networkId = fleet.Add(HostTarget(network.address));
    const auto usbId = fleet.Add(DeviceTarget(usb->Target()));

    std::promise<void> taken;
    std::promise<void> done;
    // The two printer names are worked out in the captures, on the test's own thread before the
    // holder starts. The locks are then taken and released inside the holder, so to the fleet's
    // polls they belong to another thread.
    std::thread holder([&, networkPrinter = quor::native::HostRoute(Wide(network.address)).printer,
                        usbPrinter = quor::native::DeviceRoute(usb->Target()).printer] {
        const quor::lcl::PrinterAccessSynchronizer networkLock(networkPrinter, 0);
        const quor::lcl::PrinterAccessSynchronizer usbLock(usbPrinter, 0);
        taken.set_value();
        // Held until the test is done, but for 8 s at most: longer than the 6.5 s allowed below,
        // so the lock cannot come free while a poll may still be waiting for it.
        done.get_future().wait_for(8s);
    });
    // Without this wait a poll could take a lock before the holder does and succeed.
    taken.get_future().wait();
    const Results results = PollOnce(fleet);
    done.set_value();
    holder.join();

    for (const auto id : {networkId, usbId}) {
        SCOPED_TRACE(id == networkId ? "network" : "usb");
        const quor::fleet::PollResult& result = results.at(id).front();
        EXPECT_EQ(ResultCode::Busy, result.failure.code) << result.failure.message;
        EXPECT_EQ(Cause::Busy, result.failure.cause);
        // Measured from when the poll was due, so the whole wait for the lock counts.
        EXPECT_GE(result.finished - result.due, 5s);
        EXPECT_LT(result.finished - result.due, 6500ms);
    }
    // The request is sent only under the lock, so a busy USB printer has received no byte.
    EXPECT_EQ(0u, usbEngine.WireLog().size());
}

INSTANTIATE_TEST_SUITE_P(Backends, FleetBusy, ::testing::ValuesIn(TestedBackends()), BackendText);

} // namespace
} // namespace tp7xx::test
