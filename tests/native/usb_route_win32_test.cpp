// The USB route through the spooler, the in-memory device tree and the simulator behind a named
// pipe: which queue reaches which printer, and what the three operations give.
#include "native/native_printer_communication.h"

#include "lcl/discovery/printers.h"

#include "fakes/print_queue_win32.h"
#include "fakes/simulated_usb_printer_win32.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using quor::native::NativePrinterCommunication;
using tp7xx::test::AsBytes;
using tp7xx::test::Bytes;
using tp7xx::test::MemoryDeviceTree;
using tp7xx::test::ScopedPrintQueue;
using tp7xx::test::StatusMarked;
using tp7xx::test::Unique;
using tp7xx::test::UniqueQueueName;
using UsbPrinter = tp7xx::test::SimulatedUsbPrinter;

class UsbRouteTest : public ::testing::Test {
protected:
    UsbRouteTest()
        : deviceId(L"USBPRINT\\TP720\\" + Unique(L"7&route&")),
          printer(tree, L"first", deviceId, 0x11),
          queue(UniqueQueueName(L"tp7xx usb "), L"USB001", tp7xx::test::TestDriverName(), deviceId)
    {
    }

    Bytes Status(const std::wstring& name, bool isNetworked = false, bool hasRollSwitching = false)
    {
        return NativePrinterCommunication::GetStatus(name.c_str(), isNetworked, hasRollSwitching,
                                                     &tree);
    }
    Bytes Configuration(const wchar_t* name)
    {
        return NativePrinterCommunication::GetEthernetConfiguration(name, &tree);
    }
    std::int32_t SetConfiguration(const wchar_t* name, Bytes record)
    {
        return NativePrinterCommunication::SetEthernetConfiguration(name, std::move(record), &tree);
    }

    MemoryDeviceTree tree;
    std::wstring deviceId;
    UsbPrinter printer;
    ScopedPrintQueue queue;
};

TEST_F(UsbRouteTest, QueueOfAConnectedPrinterReachesItForAllThreeOperations)
{
    EXPECT_EQ(AsBytes(StatusMarked(0x11)), Status(queue.Name()));
    EXPECT_EQ(AsBytes(StatusMarked(0x11)), Status(queue.Name(), false, true));
    Bytes configuration(61, 0x11);
    EXPECT_EQ(configuration, Configuration(queue.Name().c_str()));
    // A record of the wrong length is refused before the printer is asked anything.
    const std::size_t exchanges = printer.engine.ExchangeCount();
    EXPECT_EQ(1, SetConfiguration(queue.Name().c_str(), Bytes(60, 0x22)));
    EXPECT_EQ(1, SetConfiguration(queue.Name().c_str(), Bytes()));
    EXPECT_EQ(exchanges, printer.engine.ExchangeCount());
    EXPECT_EQ(0, tree.OpenSets());
}

TEST_F(UsbRouteTest, NetworkRouteOfAUsbQueueFindsNoAddress)
{
    EXPECT_TRUE(Status(queue.Name(), true).empty());
    EXPECT_EQ(0u, printer.engine.ExchangeCount());
}

TEST_F(UsbRouteTest, QueueNamesMatchExactly)
{
    // The spooler finds the queue whatever the case, so each call lists the connected printers
    // (two device sets each); the connected printer's queue name does not match then.
    std::wstring shouted = queue.Name();
    for (wchar_t& c : shouted) {
        c = static_cast<wchar_t>(towupper(c));
    }
    ASSERT_NE(shouted, queue.Name());
    const int setsBefore = tree.CallCount(tp7xx::test::SetupCall::GetClassDevs);
    EXPECT_TRUE(Status(shouted).empty());
    EXPECT_TRUE(Configuration(shouted.c_str()).empty());
    EXPECT_EQ(-1, SetConfiguration(shouted.c_str(), Bytes(61, 0)));
    EXPECT_EQ(setsBefore + 3 * 2, tree.CallCount(tp7xx::test::SetupCall::GetClassDevs));
    EXPECT_EQ(0u, printer.engine.ExchangeCount());
}

TEST_F(UsbRouteTest, NullEmptyAndUnknownNamesGiveTheEmptyResults)
{
    const std::wstring unknown = UniqueQueueName(L"tp7xx unknown ");
    for (const wchar_t* name : {static_cast<const wchar_t*>(nullptr), L"", unknown.c_str()}) {
        EXPECT_TRUE(NativePrinterCommunication::GetStatus(name, false, false, &tree).empty());
        EXPECT_TRUE(NativePrinterCommunication::GetStatus(name, true, false, &tree).empty());
        EXPECT_TRUE(Configuration(name).empty());
        EXPECT_EQ(-1, SetConfiguration(name, Bytes(61, 0)));
    }
    EXPECT_EQ(0, tree.CallCount(tp7xx::test::SetupCall::GetClassDevs));
    EXPECT_EQ(0u, printer.engine.ExchangeCount());
}

struct PortCase {
    const wchar_t* port;
    bool configurationRoute;
};

// The configuration operations need "USB" in the port name, in that case; the status route
// does not look at the port.
TEST_F(UsbRouteTest, ConfigurationOperationsNeedAUsbPortName)
{
    const std::vector<PortCase> cases = {
        {L"usb001", false}, {L"tp7xx_native_ip_port", false},
        {L"Usb002", false}, {L"MyUSBPort", true},
        {L"USB003", true},
    };
    for (const PortCase& c : cases) {
        const std::wstring otherId = deviceId + L"_" + c.port;
        UsbPrinter other(tree, c.port, otherId, 0x33);
        ScopedPrintQueue otherQueue(UniqueQueueName(std::wstring(L"tp7xx port ") + c.port + L" "),
                                    c.port, tp7xx::test::TestDriverName(), otherId);
        const int setupCalls = tree.CallCount(tp7xx::test::SetupCall::GetClassDevs);
        if (c.configurationRoute) {
            EXPECT_EQ(Bytes(61, 0x33), Configuration(otherQueue.Name().c_str())) << c.port;
        } else {
            EXPECT_TRUE(Configuration(otherQueue.Name().c_str()).empty()) << c.port;
            EXPECT_EQ(-1, SetConfiguration(otherQueue.Name().c_str(), Bytes(61, 0))) << c.port;
            // Refused on the port name alone: the USB printers were not even listed.
            EXPECT_EQ(setupCalls, tree.CallCount(tp7xx::test::SetupCall::GetClassDevs)) << c.port;
        }
        EXPECT_EQ(AsBytes(StatusMarked(0x33)), Status(otherQueue.Name())) << c.port;
    }
}

// Two USB printers whose printer devices name the same queue: the first in enumeration order is
// the one driven.
TEST_F(UsbRouteTest, FirstOfTwoPrintersWithTheSameQueueNameWins)
{
    UsbPrinter second(tree, L"second", deviceId, 0x44);
    const auto connected = quor::lcl::Printers(tree).GetConnectedPrinters();
    ASSERT_EQ(2, std::count_if(connected.begin(), connected.end(), [&](const auto& entry) {
                  return entry.printerName == queue.Name();
              }));
    EXPECT_EQ(AsBytes(StatusMarked(0x11)), Status(queue.Name()));
    EXPECT_EQ(0u, second.engine.ExchangeCount());
}

TEST_F(UsbRouteTest, PrinterThatIsNotConnectedGivesTheEmptyResults)
{
    // A queue tied to a printer device that is not in the tree.
    ScopedPrintQueue orphan(UniqueQueueName(L"tp7xx orphan "), L"USB009",
                            tp7xx::test::TestDriverName(), std::wstring(L"USBPRINT\\NOBODY\\1"));
    EXPECT_TRUE(Status(orphan.Name()).empty());
    EXPECT_TRUE(Configuration(orphan.Name().c_str()).empty());
    EXPECT_EQ(-1, SetConfiguration(orphan.Name().c_str(), Bytes(61, 0)));
}

TEST_F(UsbRouteTest, FailingEnumerationGivesTheEmptyResults)
{
    tree.InjectFailure(tp7xx::test::SetupCall::GetClassDevs, ERROR_ACCESS_DENIED);
    EXPECT_TRUE(Status(queue.Name()).empty());
    EXPECT_TRUE(Configuration(queue.Name().c_str()).empty());
    EXPECT_EQ(-1, SetConfiguration(queue.Name().c_str(), Bytes(61, 0)));
    EXPECT_EQ(0u, printer.engine.ExchangeCount());
}

// A printer that hangs up in the middle of its reply raises a read error inside the operation:
// the host gets the empty result, and the lock and both pipe handles are given back, so the next
// call goes through.
TEST_F(UsbRouteTest, ErrorInTheMiddleOfAnExchangeGivesTheEmptyResultAndReleasesEverything)
{
    tp7xx::sim::Faults faults;
    faults.closeAfterReplyBytes = 10;
    printer.engine.SetFaults(faults);
    EXPECT_TRUE(Status(queue.Name()).empty());
    EXPECT_TRUE(Configuration(queue.Name().c_str()).empty());
    EXPECT_EQ(-1, SetConfiguration(queue.Name().c_str(), Bytes(61, 0)));

    printer.engine.SetFaults(tp7xx::sim::Faults{});
    EXPECT_EQ(AsBytes(StatusMarked(0x11)), Status(queue.Name()));
    EXPECT_EQ(0, tree.OpenSets());
}

} // namespace
