// Connected USB printers on Linux, on the real parts: libudev sees the device tree of
// tests/fakes/usb_printers.umockdev (fakes/usb_printer_tree.h tells what it holds) under
// umockdev-run, and the queues are a private CUPS scheduler's, made with lpadmin.
#include "lcl/discovery/printers.h"

#include "common/unicode.h"
#include "fakes/private_cupsd.h"
#include "fakes/recording_logger.h"
#include "fakes/usb_printer_tree.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quor::lcl {

// Readable failures: the whole entry.
void PrintTo(const DeviceInfo& printer, std::ostream* out)
{
    *out << std::hex << printer.vendorId << ":" << printer.productId << std::dec << " "
         << common::WideToUtf8(printer.usbPrintDevicePath) << " '"
         << common::WideToUtf8(printer.printerName) << "'";
}

bool operator==(const DeviceInfo& a, const DeviceInfo& b)
{
    return a.vendorId == b.vendorId && a.productId == b.productId &&
           a.usbPrintDevicePath == b.usbPrintDevicePath && a.printerName == b.printerName;
}

namespace {

using tp7xx::test::Level;
using tp7xx::test::LogLine;
using tp7xx::test::RecordingLogger;
using tp7xx::test::ScopedCupsQueue;
using tp7xx::test::ScopedEnvironmentVariable;
using tp7xx::test::SharedCupsd;

const std::wstring Prefix = L"Printers::GetConnectedPrinters(): ";
const std::wstring NoQueue = Prefix + L"no print queue for usbDevice ";

// Every call passes over the node without a USB device.
const LogLine SkippedNode{Level::Warning,
                          Prefix + L"skipped /sys/devices/virtual/usbmisc/lp9; there is no USB "
                                   L"device above it"};

// The entry expected for lp2 whenever the scheduler answers but no queue fits: a fixed name takes
// the place of a queue name.
const DeviceInfo Lp2WithoutQueue(QUOR_VID_QUOR, QUOR_PID_TAGPRESS_7W, L"/dev/usb/lp2",
                                 L"QUOR TagPress 360");
const DeviceInfo Lp3WithoutQueue(QUOR_VID_QUOR, QUOR_PID_TAGPRESS_720_SWIFT, L"/dev/usb/lp3",
                                 L"QUOR TagPress 360");
const LogLine Lp2NoQueueLine{Level::Information,
                             NoQueue + L"/dev/usb/lp2; no CUPS queue's usb:// device URI carries "
                                       L"serial=TP7W0003"};
// Without a serial number there is nothing to match, so this line gives another reason than the
// one for lp2.
const LogLine Lp3NoSerialLine{Level::Information,
                              NoQueue + L"/dev/usb/lp3; the printer reports no serial number to "
                                        L"match a queue by"};

// Skipping in SetUp keeps the test bodies from running, so an ordinary run without the emulated
// tree reports skips instead of failures.
class UdevPrintersTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!tp7xx::test::usb_tree::Loaded()) {
            GTEST_SKIP() << "needs the device tree of umockdev-run (ctest runs these as "
                            "discovery_udev)";
        }
    }

    std::vector<DeviceInfo> Enumerate() { return Printers().GetConnectedPrinters(); }

    RecordingLogger log;
};

TEST_F(UdevPrintersTest, TheQueueIsTheOneWhoseUsbUriCarriesTheSerialIgnoringCase)
{
    // The serial is in lower case here, while the printer reports TP720A0001; the match has to
    // ignore case.
    ScopedCupsQueue matched("TP7xx-Udev-720", "usb://QUOR/TagPress%20720?serial=tp720a0001");
    ScopedCupsQueue otherMaker("TP7xx-Udev-Other", "usb://Other/Printer?serial=EPS0002");
    // A queue that is not on USB must neither match a printer nor disturb the search.
    ScopedCupsQueue network("TP7xx-Udev-Network", "socket://127.0.0.151");
    // The unknown model's serial has a queue too: the model alone keeps it out.
    ScopedCupsQueue unknownModel("TP7xx-Udev-999", "usb://QUOR/TagPress%20999?serial=TP999A0006");

    const auto printers = Enumerate();

    EXPECT_EQ((std::vector<DeviceInfo>{DeviceInfo(QUOR_VID_QUOR, QUOR_PID_TAGPRESS_720,
                                                  L"/dev/usb/lp0", L"TP7xx-Udev-720"),
                                       Lp2WithoutQueue, Lp3WithoutQueue}),
              printers);
    // lp0 has no line of its own, because a printer that finds its queue is not reported.
    EXPECT_EQ((std::vector<LogLine>{SkippedNode, Lp2NoQueueLine, Lp3NoSerialLine}), log.lines);
}

TEST_F(UdevPrintersTest, WithoutQueuesEverySupportedPrinterIsListedUnderTheFixedName)
{
    const auto printers = Enumerate();

    ASSERT_EQ(3u, printers.size());
    EXPECT_EQ(
        DeviceInfo(QUOR_VID_QUOR, QUOR_PID_TAGPRESS_720, L"/dev/usb/lp0", L"QUOR TagPress 360"),
        printers[0]);
    EXPECT_EQ(Lp2WithoutQueue, printers[1]);
    EXPECT_EQ(Lp3WithoutQueue, printers[2]);
    // Lines come in device order, and having no queue is information, not a warning: the printer
    // is still listed.
    EXPECT_EQ((std::vector<LogLine>{
                  SkippedNode,
                  {Level::Information, NoQueue + L"/dev/usb/lp0; no CUPS queue's usb:// device URI "
                                                 L"carries serial=TP720A0001"},
                  Lp2NoQueueLine,
                  Lp3NoSerialLine}),
              log.lines);
}

TEST_F(UdevPrintersTest, OfTwoQueuesForOnePrinterTheSchedulersFirstServesIt)
{
    // The scheduler lists its queues by name.
    ScopedCupsQueue second("TP7xx-Udev-B", "usb://QUOR/TagPress%20720?serial=TP720A0001");
    // Created after B yet expected to win, so the order of creation cannot be what decides. Its
    // serial is also the second parameter of the URI, which shows that the whole query part is
    // searched.
    ScopedCupsQueue first("TP7xx-Udev-A",
                          "usb://QUOR/TagPress%20720?interface=0&serial=TP720A0001");

    const auto printers = Enumerate();

    ASSERT_FALSE(printers.empty());
    EXPECT_EQ(L"TP7xx-Udev-A", printers[0].printerName);
}

// The queues are listed once per call, however many printers look for theirs.
TEST_F(UdevPrintersTest, EachCallAsksTheSchedulerForItsQueuesOnce)
{
    ScopedCupsQueue matched("TP7xx-Udev-Once", "usb://QUOR/TagPress%20720?serial=TP720A0001");
    // The scheduler is shared and may have served earlier requests, so only the increase is
    // checked.
    const std::size_t before = SharedCupsd().RequestCount("CUPS-Get-Printers");

    EXPECT_EQ(3u, Enumerate().size());
    EXPECT_EQ(before + 1, SharedCupsd().RequestCount("CUPS-Get-Printers"));
    // A second call asks the scheduler again: the list is shared among the printers of one call,
    // not kept between calls.
    EXPECT_EQ(3u, Enumerate().size());
    EXPECT_EQ(before + 2, SharedCupsd().RequestCount("CUPS-Get-Printers"));
}

// libcups reads CUPS_SERVER once per thread, so the enumeration runs on a thread of its own.
TEST_F(UdevPrintersTest, AnUnreachableSchedulerLeavesEverySupportedPrinterOut)
{
    const std::string server = "/nonexistent/tp7xx/cupsd.sock";
    // Set before the thread starts, so that libcups finds it on its first use there.
    ScopedEnvironmentVariable unreachable("CUPS_SERVER", server);
    std::vector<DeviceInfo> printers;
    // Joining at once means that printers is written and read one after the other, and the log is
    // complete before it is compared.
    std::thread([&] { printers = Enumerate(); }).join();

    EXPECT_TRUE(printers.empty());
    const std::wstring reason = L"; the CUPS queues could not be listed: the CUPS scheduler at "
                                L"/nonexistent/tp7xx/cupsd.sock cannot be reached: ENOENT (No "
                                L"such file or directory)";
    // All three are warnings now, since the printers are lost from the result. lp3 gets the same
    // reason as the others despite having no serial number: the failed listing takes precedence
    // over that.
    EXPECT_EQ((std::vector<LogLine>{SkippedNode,
                                    {Level::Warning, NoQueue + L"/dev/usb/lp0" + reason},
                                    {Level::Warning, NoQueue + L"/dev/usb/lp2" + reason},
                                    {Level::Warning, NoQueue + L"/dev/usb/lp3" + reason}}),
              log.lines);
}

} // namespace
} // namespace quor::lcl
