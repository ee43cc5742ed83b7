// A written network configuration that the printer takes a few seconds after the write is
// confirmed by a later read-back, with the real pause before each read-back. Runs over the USB
// stand-in, the route the host's set call takes.
#include "fakes/sim_channel.h"

#include "lcl/network_configuration.h"
#include "sim/engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace tp7xx::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::size_t CountOf(const Bytes& wire, const Bytes& frame)
{
    std::size_t count = 0;
    for (auto at = wire.begin();
         (at = std::search(at, wire.end(), frame.begin(), frame.end())) != wire.end(); ++at) {
        ++count;
    }
    return count;
}

TEST(NetworkConfigurationConfirmation, TakenAfterTheFirstReadBackIsConfirmedByTheSecond)
{
    sim::Engine engine;
    engine.SetConfigurationDelayMs(3000); // after the first pause, before the second
    const auto channel = ServeOverUsbStandIn(engine, L"tp7xx-protocol-sim-confirm");
    SimUsbDevice device(*channel, L"protocol-sim-confirm");
    const auto initial = engine.State().networkConfiguration;
    Bytes record(initial.begin(), initial.end());
    record[0] ^= 0x21;
    const auto start = std::chrono::steady_clock::now();

    EXPECT_EQ(quor::lcl::ApplyNetworkConfiguration(device, record), 0);

    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4000));
    EXPECT_EQ(CountOf(engine.WireLog(), {0x1B, 0x57, 0x04, 0x00, 0x00, 0x70}), 2u);
    const auto taken = engine.CurrentNetworkConfiguration();
    EXPECT_EQ(Bytes(taken.begin(), taken.end()), record);
}

} // namespace
} // namespace tp7xx::test
