// Every command of the device classes against the simulated printer over real transports: TCP
// and the USB stand-in of the platform. Each check reads the simulator's own wire log and
// records, which are built from the byte layouts without the library's protocol code.
#include "fakes/sim_channel.h"
#include "fakes/test_addresses.h"

#include "lcl/network_configuration.h"
#include "lcl/lock/system_devices.h"
#include "sim/engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tp7xx::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using quor::lcl::ApplyNetworkConfiguration;

// The wire bytes that open the exchanges below, save for the plain status read, which sends 1B 41
// 00, and the firmware block, which starts with its own header.
const Bytes StatusCheck{0x1B, 0x41, 0x01};
// Closes the configuration, tag, version and print data exchanges; after the status read, the
// density command and the firmware block no end is expected.
const Bytes End{0x1B, 0x51};

template <std::size_t N>
Bytes AsBytes(const std::array<std::uint8_t, N>& record)
{
    return {record.begin(), record.end()};
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

enum class Channel { Tcp, UsbStandIn };

class DeviceOverSim : public ::testing::TestWithParam<Channel> {
protected:
    DeviceOverSim()
        : channel(GetParam() == Channel::Tcp ? ServeOverTcp(engine, TestAddress(40))
                                             : ServeOverUsbStandIn(engine, L"tp7xx-protocol-sim")),
          device(*channel, L"protocol-sim-fast")
    {
    }

    // The wire log, once it holds what the device should have sent and the simulator has seen
    // every exchange end, on each channel: an operation's transport is gone when it returns, and
    // an exchange the simulator still takes for open would hold up the next one. Over TCP print
    // data is taken as such only when its connection ends.
    Bytes Wire(const Bytes& expected)
    {
        // The bytes come first: the exchange count read in the next step then includes the
        // exchange that carried them. The whole log is returned, so a byte too many fails the
        // caller's comparison just as a missing one does.
        WaitForWire(engine, expected.size());
        EXPECT_TRUE(
            engine.WaitForCompletedExchanges(engine.ExchangeCount(), std::chrono::seconds(5)));
        return engine.WireLog();
    }

    // Members are built in the order they stand here: the engine first, then the channel that
    // serves it, then the device that talks to that channel. They go in reverse, so the engine
    // outlives both; another order would use a member before it exists.
    sim::Engine engine;
    std::unique_ptr<SimChannel> channel;
    SimUsbDevice device;
};

TEST_P(DeviceOverSim, Status)
{
    EXPECT_EQ(device.GetStatus(), AsBytes(engine.State().status));
    EXPECT_EQ(Wire({0x1B, 0x41, 0x00}), (Bytes{0x1B, 0x41, 0x00}));
}

TEST_P(DeviceOverSim, NetworkConfigurationRead)
{
    EXPECT_EQ(device.GetNetworkConfiguration(), AsBytes(engine.State().networkConfiguration));
    const Bytes expected = Join({StatusCheck, {0x1B, 0x57, 0x04, 0x00, 0x00, 0x70}, End});
    EXPECT_EQ(Wire(expected), expected);
}

TEST_P(DeviceOverSim, NetworkConfigurationWriteIsConfirmedByItsReadBack)
{
    Bytes record(61);
    // A0 to DC, 61 distinct bytes, so a shifted or swapped byte shows in the comparison.
    for (std::size_t i = 0; i < record.size(); ++i) {
        record[i] = static_cast<std::uint8_t>(0xA0 + i);
    }
    int pauses = 0;

    // The lambda takes the place of the real pause and just counts, so the test does not wait; one
    // pause means that the first read-back already matched.
    EXPECT_EQ(ApplyNetworkConfiguration(device, record, [&](std::uint32_t) { ++pauses; }), 0);

    EXPECT_EQ(pauses, 1);
    EXPECT_EQ(AsBytes(engine.CurrentNetworkConfiguration()), record);
    // Two exchanges, the write and its read-back, each with a status check and end of its own. The
    // write frame's third byte is 0x41, 61 more than the read frame's 0x04, and the record has 61
    // bytes.
    const Bytes expected = Join({StatusCheck,
                                 {0x1B, 0x57, 0x41, 0x01, 0x00, 0x70},
                                 record,
                                 End,
                                 StatusCheck,
                                 {0x1B, 0x57, 0x04, 0x00, 0x00, 0x70},
                                 End});
    EXPECT_EQ(Wire(expected), expected);
}

TEST_P(DeviceOverSim, NfcTag)
{
    const auto tag = device.GetNfcTagData();
    ASSERT_TRUE(tag);
    EXPECT_EQ(tag->TagText, L"QUOR 62x29");
    const Bytes expected = Join({StatusCheck, {0x1B, 0x55}, End});
    EXPECT_EQ(Wire(expected), expected);
}

TEST_P(DeviceOverSim, FirmwareVersion)
{
    const auto version = device.GetFirmwareVersion();
    ASSERT_TRUE(version);
    EXPECT_EQ(version->Text1, L"TP7xx-FW 1.04.2");
    EXPECT_EQ(version->Text2, L"2024-03-18");
    EXPECT_EQ(version->Text3, L"A3");
    EXPECT_EQ(version->Text4, L"BOOT 0.9.1");
    const Bytes expected = Join({StatusCheck, {0x1B, 0x56}, End});
    EXPECT_EQ(Wire(expected), expected);
}

TEST_P(DeviceOverSim, PbbConfiguration)
{
    const auto pbb = device.GetPbbConfiguration();
    ASSERT_TRUE(pbb);
    EXPECT_EQ(pbb->Text1, L"PBB-720");
    EXPECT_EQ(pbb->Text2, L"PBB-FW 2.1.0");
    EXPECT_EQ(pbb->MacAddressText, L"00:1B:7A:0C:3D:4E");
    const Bytes expected = Join({StatusCheck, {0x1B, 0x57, 0x04, 0x00, 0x01, 0x70}, End});
    EXPECT_EQ(Wire(expected), expected);
}

TEST_P(DeviceOverSim, PrintDensityTakesTheLowByte)
{
    // 0x0105 does not fit the frame's one byte: 05 goes out and the upper 01 is dropped without an
    // error.
    device.SetPrintDensity(0x0105);
    const Bytes expected = Join({StatusCheck, {0x1B, 0x43, 0x05}});
    EXPECT_EQ(Wire(expected), expected);
    EXPECT_EQ(engine.DensityCommands(), Bytes{0x05});
}

// The 128 bytes are followed by one zero, which must not end up in the data the simulator records;
// the six bytes sent in the network device test below get none.
TEST_P(DeviceOverSim, PrintDataOfAWholeNumberOfPackets)
{
    Bytes data(128);
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<std::uint8_t>(i * 7);
    }
    EXPECT_TRUE(device.SendPrintData(data));
    const Bytes expected = Join({StatusCheck, data, {0x00}, End}); // the framing byte
    EXPECT_EQ(Wire(expected), expected);
    EXPECT_EQ(engine.PrintData(), std::vector<Bytes>{data});
}

TEST_P(DeviceOverSim, FirmwareBlock)
{
    Bytes block(256);
    for (std::size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<std::uint8_t>(255 - i);
    }
    EXPECT_TRUE(device.WriteFwData(0, block, 258));
    // Four bytes each, lowest first: 258 is 02 01 00 00 and the block's length of 256 is 00 01 00
    // 00. No status check goes before the header and no end after the block, just a zero byte.
    const Bytes header{0x1B, 0x52, 0x00, 0x01, 0x00, 0xF0, 0x02,
                       0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00};
    const Bytes expected = Join({header, block, {0x00}});
    EXPECT_EQ(Wire(expected), expected);
    const auto blocks = engine.FirmwareBlocks();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].value, 258u);
    EXPECT_EQ(blocks[0].declaredLength, 256u);
    EXPECT_EQ(blocks[0].lengthByte, 0);
    EXPECT_EQ(blocks[0].data, block);
}

INSTANTIATE_TEST_SUITE_P(Channels, DeviceOverSim,
                         ::testing::Values(Channel::Tcp, Channel::UsbStandIn),
                         [](const ::testing::TestParamInfo<Channel>& info) {
                             return info.param == Channel::Tcp ? "Tcp" : "UsbStandIn";
                         });

using NetworkDevice = quor::lcl::SystemNetworkDevice;

TEST(NetworkDeviceOverSim, StatusAndPrintData)
{
    sim::Engine engine;
    const auto channel = ServeOverTcp(engine, TestAddress(40));
    NetworkDevice device(
        {quor::lcl::QUOR_VID_QUOR, quor::lcl::QUOR_PID_TAGPRESS_720, L"", L"protocol-sim-fast"},
        channel->Target());
    // Holds 1B 51, the bytes of End, in its midst: the simulator must not take them for the end of
    // the print data.
    const Bytes data{0x01, 0x02, 0x03, 0x1B, 0x51, 0x04};

    EXPECT_EQ(device.GetStatus(), AsBytes(engine.State().status));
    EXPECT_TRUE(device.SendPrintData(data));

    const Bytes expected = Join({{0x1B, 0x41, 0x00}, StatusCheck, data, End});
    WaitForWire(engine, expected.size());
    // Print data counts as such once its connection has ended, so the records below are read after
    // both exchanges are complete; on a timeout the test stops here.
    ASSERT_TRUE(engine.WaitForCompletedExchanges(2, std::chrono::seconds(5)));
    EXPECT_EQ(engine.WireLog(), expected);
    EXPECT_EQ(engine.PrintData(), std::vector<Bytes>{data});
    EXPECT_EQ(engine.Exchanges().size(), 2u); // each operation its own connection
}

} // namespace
} // namespace tp7xx::test
