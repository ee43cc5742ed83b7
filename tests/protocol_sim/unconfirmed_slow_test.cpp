// A printer that never takes the written network configuration: fifteen read-backs, each after
// the real 2000 ms pause, then result 2. Runs over TCP so that both builds see it.
#include "tests/protocol_sim/sim_channel.h"

#include "lcl/network_configuration.h"
#include "sim/engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace tp7xx::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(NetworkConfigurationConfirmation, NeverTakenGivesUpAfterFifteenReadBacks)
{
    sim::Engine engine;
    engine.SetConfigurationDelayMs(10 * 60 * 1000);
    const auto channel = ServeOverTcp(engine, "127.0.0.41");
    SimUsbDevice device(*channel, L"protocol-sim-unconfirmed");
    const auto initial = engine.State().networkConfiguration;
    Bytes record(initial.begin(), initial.end());
    record[0] ^= 0x04;
    const auto start = std::chrono::steady_clock::now();

    EXPECT_EQ(quor::lcl::ApplyNetworkConfiguration(device, record), 2);

    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::milliseconds(30000));
    EXPECT_LT(elapsed, std::chrono::milliseconds(45000));
    ASSERT_TRUE(engine.WaitForCompletedExchanges(16, std::chrono::seconds(5)));
    const auto exchanges = engine.Exchanges();
    ASSERT_EQ(exchanges.size(), 16u);  // the write, then each read-back on its own connection
    const Bytes readBack{0x1B, 0x41, 0x01, 0x1B, 0x57, 0x04, 0x00, 0x00, 0x70, 0x1B, 0x51};
    EXPECT_TRUE(std::all_of(exchanges.begin() + 1, exchanges.end(),
                            [&](const Bytes& exchange) { return exchange == readBack; }));
}

} // namespace
} // namespace tp7xx::test
