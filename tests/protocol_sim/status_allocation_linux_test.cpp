// The whole status call through the network device class (lock, connect, exchange) over the
// simulator keeps to three heap allocations: the transport object and the record of the device
// class, and the transport's copy of its address. The simulator allocates on threads of its
// own, which are not counted. Linux only for now: on Windows the printer access lock builds its
// event's and mutex's names on the heap for every call.
#include "fakes/counting_new.h"

#include "fakes/sim_channel.h"
#include "fakes/test_addresses.h"

#include "lcl/lock/system_devices.h"
#include "sim/engine.h"

#include <gtest/gtest.h>

namespace tp7xx::test {
namespace {

using NetworkDevice = quor::lcl::SystemNetworkDevice;

TEST(StatusAllocation, AStatusCallTakesAtMostThreeAllocations)
{
    sim::Engine engine;
    const auto channel = ServeOverTcp(engine, TestAddress(41));
    NetworkDevice device({quor::lcl::QUOR_VID_QUOR, quor::lcl::QUOR_PID_TAGPRESS_720, L"",
                          L"protocol-sim-allocations"},
                         channel->Target());
    // What a first call sets up for the process (the socket library) is not the call's.
    ASSERT_EQ(device.GetStatus().size(), 32u);

    std::vector<std::uint8_t> record;
    int allocations = 0;
    {
        AllocationCount count;
        record = device.GetStatus();
        allocations = count.Value();
    }

    EXPECT_LE(allocations, 3);
    const auto expected = engine.State().status;
    EXPECT_EQ(record, std::vector<std::uint8_t>(expected.begin(), expected.end()));
}

} // namespace
} // namespace tp7xx::test
