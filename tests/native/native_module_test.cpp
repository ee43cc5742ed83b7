// The native module as a host loads it, by its file, with real print queues of the system's
// spooler (Wine's, or a private CUPS scheduler's) and the simulator answering on the queue's
// address.
#include "native/export/tp7xx_native.h"

#include "fakes/shared_endpoint.h"
#include "fakes/test_addresses.h"
#include "native/native_module.h"
#include "native/test_queue.h"
#include "sim/engine.h"
#include "sim/tcp_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

using tp7xx::test::NativeModule;
using tp7xx::test::TestQueue;
using Bytes = std::vector<std::uint8_t>;

using GetStatusFunction = int32_t (*)(const char16_t*, int32_t, int32_t, uint8_t*, int32_t*);
using GetConfigurationFunction = int32_t (*)(const char16_t*, uint8_t*, int32_t*);
using SetConfigurationFunction = int32_t (*)(const char16_t*, const uint8_t*, int32_t, int32_t*);
using ErrorMessageFunction = const char16_t* (*)();

// The status request every status call sends: 1B 41 with the host's argument 0.
const Bytes StatusRequest = {0x1B, 0x41, 0x00};

// A call that waited for any of the protocol's pauses or bounds (3 s, 5 s, 10 s) takes longer.
constexpr auto NoProtocolWait = std::chrono::milliseconds(2500);

std::u16string Utf16(const std::wstring& text) { return std::u16string(text.begin(), text.end()); }

class NativeModuleTest : public ::testing::Test {
protected:
    NativeModuleTest() : module(TP7XX_NATIVE_MODULE_PATH) {}

    void SetUp() override
    {
        ASSERT_TRUE(module.Loaded()) << "cannot load the module: " << module.Error();
        getStatus = module.Find<GetStatusFunction>("tp7xx_get_status");
        getConfiguration =
            module.Find<GetConfigurationFunction>("tp7xx_get_ethernet_configuration");
        setConfiguration =
            module.Find<SetConfigurationFunction>("tp7xx_set_ethernet_configuration");
        errorMessage = module.Find<ErrorMessageFunction>("tp7xx_native_error_message");
        ASSERT_TRUE(getStatus && getConfiguration && setConfiguration && errorMessage);
    }

    Bytes Status(const std::wstring& queue, bool isNetworked, bool hasRollSwitching = false)
    {
        std::uint8_t record[TP7XX_STATUS_RECORD_LENGTH] = {};
        std::int32_t length = -1;
        const std::u16string name = Utf16(queue);
        EXPECT_EQ(TP7XX_NATIVE_OK,
                  getStatus(name.c_str(), isNetworked, hasRollSwitching, record, &length));
        EXPECT_EQ(u"", std::u16string(errorMessage()));
        return Bytes(record, record + std::max(length, 0));
    }
    Bytes Configuration(const std::wstring& queue)
    {
        std::uint8_t record[TP7XX_ETHERNET_CONFIGURATION_LENGTH] = {};
        std::int32_t length = -1;
        EXPECT_EQ(TP7XX_NATIVE_OK, getConfiguration(Utf16(queue).c_str(), record, &length));
        return Bytes(record, record + std::max(length, 0));
    }
    std::int32_t SetConfiguration(const std::wstring& queue, const Bytes& record)
    {
        std::int32_t result = 99;
        EXPECT_EQ(TP7XX_NATIVE_OK,
                  setConfiguration(Utf16(queue).c_str(), record.data(),
                                   static_cast<std::int32_t>(record.size()), &result));
        return result;
    }

    NativeModule module;
    GetStatusFunction getStatus = nullptr;
    GetConfigurationFunction getConfiguration = nullptr;
    SetConfigurationFunction setConfiguration = nullptr;
    ErrorMessageFunction errorMessage = nullptr;
};

tp7xx::sim::StatusRecord DistinctStatus()
{
    tp7xx::sim::StatusRecord record{};
    for (std::size_t i = 0; i < record.size(); ++i) {
        record[i] = static_cast<std::uint8_t>(0xA0 + i);
    }
    record[0] = 0; // idle
    return record;
}

Bytes AsBytes(const tp7xx::sim::StatusRecord& record)
{
    return Bytes(record.begin(), record.end());
}

TEST_F(NativeModuleTest, NetworkQueueAnswersWithTheSimulatorsStatusRecord)
{
    tp7xx::sim::Engine engine;
    engine.SetStatus(DistinctStatus());
    tp7xx::sim::TcpServer server(engine, tp7xx::test::TestAddress(80));
    const auto queue = TestQueue::AtAddress(L"tp7xx network ", tp7xx::test::WideTestAddress(80));

    EXPECT_EQ(AsBytes(DistinctStatus()), Status(queue->Name(), true, false));
    EXPECT_EQ(AsBytes(DistinctStatus()), Status(queue->Name(), true, true));
    // The requests the printer saw: one status request with the host's argument per call,
    // nothing else, whatever hasRollSwitching says.
    ASSERT_TRUE(engine.WaitForCompletedExchanges(2, std::chrono::seconds(5)));
    EXPECT_EQ((std::vector<Bytes>{StatusRequest, StatusRequest}), engine.Exchanges());

    // The USB route does not know the queue, and the configuration calls are USB only.
    EXPECT_TRUE(Status(queue->Name(), false).empty());
    EXPECT_TRUE(Configuration(queue->Name()).empty());
    EXPECT_EQ(-1, SetConfiguration(queue->Name(), Bytes(61, 0)));
    EXPECT_EQ(2u, engine.ExchangeCount());
}

// "localhost" resolves to loopback addresses only (127.0.0.1, and ::1 where the hosts file lists
// it); with them passed over, the pair of loopback addresses is left, of which "::1" is chosen.
// The simulator therefore listens on ::1 only: a record proves the choice.
TEST_F(NativeModuleTest, HostNameOfTheLocalMachineIsReachedOnTheIPv6Loopback)
{
    tp7xx::sim::Engine engine;
    engine.SetStatus(DistinctStatus());
    // Port 9100 of ::1 is the machine's: another run's test may hold it a moment.
    const auto server = tp7xx::test::ListenWhenFree(
        [&] { return std::make_unique<tp7xx::sim::TcpServer>(engine, "::1"); });
    const auto queue = TestQueue::AtHostName(L"tp7xx localhost ", L"localhost");

    EXPECT_EQ(AsBytes(DistinctStatus()), Status(queue->Name(), true));
}

TEST_F(NativeModuleTest, QueuesWithoutAPrinterToReachGiveTheEmptyResultsAtOnce)
{
    tp7xx::sim::Engine engine;
    tp7xx::sim::TcpServer server(engine, tp7xx::test::TestAddress(81));
    const auto withoutAddress = TestQueue::WithoutAddress(L"tp7xx no address ");
    const auto usb = TestQueue::OnUsbPort(L"tp7xx usb ");
    const std::wstring unknown = L"tp7xx no such queue";

    for (const std::wstring& name : {withoutAddress->Name(), usb->Name(), unknown}) {
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(Status(name, true).empty());
        EXPECT_TRUE(Status(name, false).empty());
        EXPECT_TRUE(Configuration(name).empty());
        EXPECT_EQ(-1, SetConfiguration(name, Bytes(61, 0)));
        EXPECT_LT(std::chrono::steady_clock::now() - start, NoProtocolWait);
    }
    EXPECT_EQ(0u, engine.ExchangeCount());
}

TEST_F(NativeModuleTest, StoppedPrinterGivesTheEmptyRecordInBoundedTime)
{
    const auto queue = TestQueue::AtAddress(L"tp7xx stopped ", tp7xx::test::WideTestAddress(82));
    {
        tp7xx::sim::Engine engine;
        tp7xx::sim::TcpServer server(engine, tp7xx::test::TestAddress(82));
        server.Stop();
    }
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(Status(queue->Name(), true).empty());
    // A refused connection is reported at once; the transport's bound is 10 s.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(11));
}

TEST_F(NativeModuleTest, BrokenPointersGiveANegativeCodeWithItsMessage)
{
    std::int32_t length = 0;
    EXPECT_EQ(TP7XX_NATIVE_INVALID_ARGUMENT, getStatus(u"q", 0, 0, nullptr, &length));
    EXPECT_EQ(u"tp7xx_get_status: record is null", std::u16string(errorMessage()));
    std::uint8_t record[TP7XX_STATUS_RECORD_LENGTH] = {};
    EXPECT_EQ(TP7XX_NATIVE_OK, getStatus(nullptr, 0, 0, record, &length));
    EXPECT_EQ(0, length);
    EXPECT_EQ(u"", std::u16string(errorMessage()));
}

} // namespace
