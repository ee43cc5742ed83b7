// A handle for a print queue under Wine: a real queue, the USB printer behind it in an in-memory
// device tree and the simulator behind that printer's named pipe. The queue's port decides the
// route, every operation asks again, and only the exact queue name finds the USB printer.
#include "native/capi/printer_handle.h"

#include "common/unicode.h"
#include "fakes/print_queue_win32.h"
#include "fakes/simulated_usb_printer_win32.h"
#include "fakes/port_key_win32.h"
#include "fakes/test_addresses.h"
#include "sim/tcp_server.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using quor::common::WideToUtf8;
using tp7xx::test::MemoryDeviceTree;
using tp7xx::test::ScopedPrintQueue;
using tp7xx::test::StatusMarked;
using tp7xx::test::Unique;
using tp7xx::test::UniqueQueueName;

// deviceId ties the two halves together: the queue is created with it, and the tree lists a
// printer device of the same id under usbNode, whose path is that of server's pipe. Members are
// built in the order declared, so deviceId and engine exist before server and queue use them, and
// queue before name is read from it.
class CapiQueueRouteTest : public ::testing::Test {
protected:
    CapiQueueRouteTest()
        : deviceId(L"USBPRINT\\TP720\\" + Unique(L"7&capi&")),
          server(engine, Unique(L"tp7xx_capi_route_")),
          queue(UniqueQueueName(L"tp7xx capi usb"), L"USB001", tp7xx::test::TestDriverName(),
                deviceId),
          name(WideToUtf8(queue.Name()))
    {
        engine.SetStatus(StatusMarked(0x33));
        usbNode =
            tree.AddUsbPrinter(L"USB\\VID_2E7A&PID_0720\\" + Unique(L"capi"), server.DevicePath());
        tree.AddPrinterDevice(usbNode, deviceId);
    }

    // Runs before the members are destroyed, so the handle is closed while the tree it was opened
    // with and the server still exist. A test whose Open failed comes here with handle still null.
    ~CapiQueueRouteTest() override { tp7xx_close(handle); }

    int Open(const std::string& queueName)
    {
        return quor::capi::OpenQueue(queueName.c_str(), &tree, &handle);
    }

    MemoryDeviceTree tree;
    std::wstring deviceId;
    tp7xx::sim::Engine engine;
    tp7xx::sim::PipeServer server;
    DEVINST usbNode = 0;
    ScopedPrintQueue queue;
    std::string name;
    tp7xx_printer* handle = nullptr;
};

TEST_F(CapiQueueRouteTest, AQueueOnAUsbPortReachesItsPrinterForEveryOperation)
{
    ASSERT_EQ(Open(name), TP7XX_OK) << tp7xx_last_error();
    std::uint8_t record[TP7XX_STATUS_LENGTH];
    ASSERT_EQ(tp7xx_read_status(handle, record, sizeof record), TP7XX_OK) << tp7xx_last_error();
    // The constructor put the marker 0x33 into the engine's status, so equal bytes show that the
    // answer came from this simulator.
    const auto expected = StatusMarked(0x33);
    EXPECT_EQ(std::memcmp(record, expected.data(), sizeof record), 0);
    tp7xx_firmware_version version;
    EXPECT_EQ(tp7xx_read_firmware_version(handle, &version), TP7XX_OK) << tp7xx_last_error();
    EXPECT_STREQ(version.text1, "TP7xx-FW 1.04.2");
}

TEST_F(CapiQueueRouteTest, EveryOperationAsksForThePrinterAgain)
{
    ASSERT_EQ(Open(name), TP7XX_OK) << tp7xx_last_error();
    // The handle is already open here and the pipe is still served, so a route remembered from
    // Open would let the read succeed.
    tree.At(usbNode).present = false; // unplugged
    std::uint8_t record[TP7XX_STATUS_LENGTH];
    EXPECT_EQ(tp7xx_read_status(handle, record, sizeof record), TP7XX_ERROR_NOT_FOUND);
    EXPECT_NE(std::string(tp7xx_last_error()).find("no connected supported USB printer serves"),
              std::string::npos)
        << tp7xx_last_error();
}

TEST_F(CapiQueueRouteTest, OnlyTheExactNameFindsTheUsbPrinter)
{
    std::string otherCase = name;
    // A leading 't' becomes 'T' and anything else becomes 't', so the name asked for differs from
    // the real one in its first character only.
    otherCase[0] = otherCase[0] == 't' ? 'T' : 't';
    EXPECT_EQ(Open(otherCase), TP7XX_ERROR_NOT_FOUND);
    EXPECT_EQ(handle, nullptr);
}

TEST_F(CapiQueueRouteTest, APortWithoutUpperCaseUsbIsANetworkPort)
{
    // The queue gets the same deviceId as the fixture's USB queue, so it is the port name that
    // decides here; the message about a missing address shows that the network route was taken.
    ScopedPrintQueue lowerCase(UniqueQueueName(L"tp7xx capi lower"), L"usb001",
                               tp7xx::test::TestDriverName(), deviceId);
    EXPECT_EQ(Open(WideToUtf8(lowerCase.Name())), TP7XX_ERROR_NOT_FOUND);
    EXPECT_NE(std::string(tp7xx_last_error()).find("has no IP address and no host name"),
              std::string::npos)
        << tp7xx_last_error();
}

// A Standard TCP/IP port whose name holds "USB" leads to the network printer at its address:
// the port's settings decide before its name.
TEST(CapiUsbNamedTcpPort, LeadsToTheNetworkPrinterAtItsAddress)
{
    tp7xx::sim::Engine engine;
    engine.SetStatus(StatusMarked(0x5C));
    tp7xx::sim::TcpServer server(engine, tp7xx::test::TestAddress(62));
    const std::wstring port = L"USB_IP_" + tp7xx::test::WideTestAddress(62);
    // Declared before queue, so the port's address is in place before the queue is created, and
    // key outlives the queue.
    tp7xx::test::PortKey key(port);
    ASSERT_TRUE(key.Created() && key.Set(L"IPAddress", tp7xx::test::WideTestAddress(62)));
    const ScopedPrintQueue queue(UniqueQueueName(L"tp7xx capi usb ip"), port);

    tp7xx_printer* printer = nullptr;
    ASSERT_EQ(tp7xx_open_queue(WideToUtf8(queue.Name()).c_str(), &printer), TP7XX_OK)
        << tp7xx_last_error();
    std::uint8_t record[TP7XX_STATUS_LENGTH];
    EXPECT_EQ(tp7xx_read_status(printer, record, sizeof record), TP7XX_OK) << tp7xx_last_error();
    // A failed EXPECT does not leave the test, so the handle is closed whether or not the read
    // worked.
    tp7xx_close(printer);
    const auto expected = StatusMarked(0x5C);
    EXPECT_EQ(std::memcmp(record, expected.data(), sizeof record), 0);
}

} // namespace
