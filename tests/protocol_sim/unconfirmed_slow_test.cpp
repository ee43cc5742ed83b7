// A printer that never takes the written network configuration: fifteen read-backs, each after
// the real 2000 ms pause, then result 2. Runs over the USB stand-in, the route the host's set
// call takes; each read-back is its own exchange there too (ending with 1B 51).
#include "fakes/sim_channel.h"

#include "lcl/network_configuration.h"
#include "sim/engine.h"

#include <gtest/gtest.h>

#include <chrono>

namespace tp7xx::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(NetworkConfigurationConfirmation, NeverTakenGivesUpAfterFifteenReadBacks)
{
    sim::Engine engine;
    engine.SetConfigurationDelayMs(10 * 60 * 1000);
    const auto channel = ServeOverUsbStandIn(engine, L"tp7xx-protocol-sim-unconfirmed");
    SimUsbDevice device(*channel, L"protocol-sim-unconfirmed");
    const auto initial = engine.State().networkConfiguration;
    Bytes record(initial.begin(), initial.end());
    record[0] ^= 0x04;
    const auto start = std::chrono::steady_clock::now();

    EXPECT_EQ(quor::lcl::ApplyNetworkConfiguration(device, record), 2);

    // Fifteen pauses of 2000 ms; the sixteen exchanges with a healthy stand-in take milliseconds
    // each, so two seconds on top are plenty even on a loaded machine.
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const auto pauses = std::chrono::milliseconds(quor::lcl::NetworkConfigurationAttempts *
                                                  quor::lcl::NetworkConfigurationPauseMs);
    EXPECT_GE(elapsed, pauses);
    EXPECT_LT(elapsed, pauses + std::chrono::milliseconds(2000));
    // The write, then fifteen read-backs, each a status check, the read frame and its end.
    Bytes expected{0x1B, 0x41, 0x01, 0x1B, 0x57, 0x41, 0x01, 0x00, 0x70};
    expected.insert(expected.end(), record.begin(), record.end());
    expected.insert(expected.end(), {0x1B, 0x51});
    const Bytes readBack{0x1B, 0x41, 0x01, 0x1B, 0x57, 0x04, 0x00, 0x00, 0x70, 0x1B, 0x51};
    for (int i = 0; i < 15; ++i) {
        expected.insert(expected.end(), readBack.begin(), readBack.end());
    }
    WaitForWire(engine, expected.size());
    EXPECT_EQ(engine.WireLog(), expected);
}

} // namespace
} // namespace tp7xx::test
