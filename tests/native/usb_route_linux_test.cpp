// The USB route on Linux, by queue name through CUPS and udev: the queue's usb:// device URI
// makes it a USB queue, and its serial number leads to the printer's /dev/usb/lpN. libudev sees
// the device tree of tests/fakes/usb_printers.umockdev (fakes/usb_printer_tree.h) under
// umockdev-run. A configuration record of the wrong length is refused by the printer's device
// object before it opens the device: a result of 1 shows that the route reached a connected
// printer without a byte being exchanged.
#include "native/native_printer_communication.h"

#include "fakes/private_cupsd.h"
#include "fakes/usb_printer_tree.h"
#include "lcl/discovery/spooler_info.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using quor::native::NativePrinterCommunication;
using tp7xx::test::ScopedCupsQueue;
using tp7xx::test::SharedCupsd;

constexpr std::int32_t NotWritten = 1;
constexpr std::int32_t NoUsbPrinter = -1;

class UdevRouteTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!tp7xx::test::usb_tree::Loaded()) {
            GTEST_SKIP() << "needs the device tree of umockdev-run (ctest runs these as "
                            "native_udev)";
        }
    }

    static std::int32_t SetWrongLength(const std::wstring& name)
    {
        return NativePrinterCommunication::SetEthernetConfiguration(name.c_str(), {});
    }
    static std::size_t QueueListings() { return SharedCupsd().RequestCount("CUPS-Get-Printers"); }
};

TEST_F(UdevRouteTest, AUsbQueueReachesThePrinterWhoseSerialItsUriCarries)
{
    ScopedCupsQueue queue("TP7xx-Route-720", "usb://QUOR/TagPress%20720?serial=TP720A0001");
    EXPECT_EQ(NotWritten, SetWrongLength(queue.WideName()));
    // The network route has no address for a USB queue.
    EXPECT_TRUE(
        NativePrinterCommunication::GetStatus(queue.WideName().c_str(), true, false).empty());
}

TEST_F(UdevRouteTest, QueueNamesMatchExactly)
{
    ScopedCupsQueue queue("TP7xx-Route-Case", "usb://QUOR/TagPress%20720?serial=TP720A0001");
    // The scheduler finds the queue whatever the case, and the printers are listed; the
    // connected printer's queue name does not match then.
    ASSERT_TRUE(quor::native::SpoolerInfo(L"tp7xx-route-case").IsUsbPort());
    const std::size_t before = QueueListings();
    EXPECT_EQ(NoUsbPrinter, SetWrongLength(L"tp7xx-route-case"));
    EXPECT_EQ(before + 1, QueueListings());
}

struct QueueCase {
    const char* what;
    std::string uri;
    bool printersListed;
};

TEST_F(UdevRouteTest, QueuesWithoutAConnectedUsbPrinterGiveMinusOne)
{
    const std::vector<QueueCase> cases = {
        {"network queue", "socket://127.0.0.152", false},
        {"another scheme", "lpd://printer.invalid/queue", false},
        {"printer not connected", "usb://QUOR/TagPress%20720?serial=TP720GONE", true},
        {"another maker's printer", "usb://Other/Printer?serial=EPS0002", true},
        {"no printer node", "usb://QUOR/TagPress%20720?serial=TP720A0005", true},
    };
    for (const QueueCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedCupsQueue queue("TP7xx-Route-Other", c.uri);
        const std::size_t before = QueueListings();
        EXPECT_EQ(NoUsbPrinter, SetWrongLength(queue.WideName()));
        EXPECT_TRUE(
            NativePrinterCommunication::GetEthernetConfiguration(queue.WideName().c_str()).empty());
        // Only a USB queue has its printers listed; the others are refused on the URI alone.
        EXPECT_EQ(before + (c.printersListed ? 2 : 0), QueueListings());
    }
}

} // namespace
