// A round's callback runs on its caller's thread, and a C API caller may talk to the printer from
// it at once: by then the round has closed its connection and given the printer's lock back. (A
// continuous run hands a result out a moment before both, so that a probe waiting for it does not
// wait for the close; its callback must not block anyway.)
#include "tests/fleet/fleet_fixture.h"

#include "lcl/lock/printer_access_synchronizer.h"
#include "lcl/tp_exception.h"

#include <gtest/gtest.h>

namespace tp7xx::test {
namespace {

using namespace std::chrono_literals;
using quor::fleet::Fleet;
using quor::fleet::PollResult;

TEST(FleetCallbackLockTest, ARoundsCallbackFindsThePrintersLockGivenBack)
{
    FleetPrinter printer(140);
    Fleet fleet;
    fleet.Add(HostTarget(printer.address));
    int results = 0;
    bool lockFree = false;
    fleet.PollRound(5000ms, [&](const PollResult& result) {
        ++results;
        EXPECT_TRUE(result.Ok()) << result.failure.message;
        // Tried without waiting: it raises while the lock is held.
        try {
            const quor::lcl::PrinterAccessSynchronizer lock(
                quor::lcl::NetworkPrinterInfo(Wide(printer.address)), 0);
            lockFree = true;
        } catch (const quor::lcl::PrinterBuzyException&) {
        }
    });
    EXPECT_EQ(results, 1);
    EXPECT_TRUE(lockFree);
}

} // namespace
} // namespace tp7xx::test
