// Connected USB printers: the in-memory device tree stands in for the setup interface, the print
// queues are real ones made through Wine's spooler.
#include "lcl/discovery/printers.h"

#include "common/exception.h"
#include "common/unicode.h"
#include "common/win32_error.h"
#include "fakes/memory_device_tree.h"
#include "fakes/print_queue_win32.h"
#include "fakes/recording_logger.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quor::lcl {
namespace {

using tp7xx::test::Level;
using tp7xx::test::LogLine;
using tp7xx::test::MemoryDeviceTree;
using tp7xx::test::QueueAttributeNetwork;
using tp7xx::test::RecordingLogger;
using tp7xx::test::ScopedPrintQueue;
using tp7xx::test::ScopedUnopenablePrintQueue;
using tp7xx::test::SetupCall;
using tp7xx::test::TestDriverName;
using tp7xx::test::UniqueQueueName;

// The tests compare whole log lines for equality, so a changed space or semicolon here fails them.
// The warning for two printer devices is built on the same text.
const std::wstring Prefix =
    L"Printers::GetConnectedPrinters(): printerDevice lookup failure for usbDevice ";

// Expected at Information level, since the printer is still listed, under the fixed name; the two
// other outcomes for a device lookup are warnings and leave the printer out.
std::wstring NoPrinterDeviceLine(const std::wstring& path)
{
    return Prefix + path +
           L"; seems like not enumerated as printer or printer driver is not installed";
}
// Expected at Warning level when a printer device exists but no readable local queue stores its
// ID. The printer is then missing from the list, so this line is the only trace of it.
std::wstring NoQueueLine(const std::wstring& path)
{
    return Prefix + path +
           L"; printer device found but GetPrinterNameByDeviceInstanceId() returned None";
}
std::wstring NoPnPDataLine(const std::wstring& queue)
{
    // The number stands both in the text and in the call, and the two must agree. The words for it
    // come from the system at run time, so the expectation follows the language the test runs in.
    return L"GetPrinterNameByDeviceInstanceId(): unable to get printer data for '" + queue +
           L"': result code is 2, (" + common::Win32Error::GetWin32ErrorText(2) + L")";
}

// A test describes the USB side in tree, makes the queues that store the printer devices' IDs,
// calls Enumerate() and compares the returned list and the recorded lines. GoogleTest builds a new
// fixture for each test, so the tree, the log and serial start afresh, while the spooler and its
// queues are shared with the whole machine. That is why some tests filter the log before comparing
// it.
class PrintersTest : public testing::Test {
protected:
    // Unique per test and process: other test binaries share the spooler and may store IDs too.
    std::wstring Unique(const std::wstring& text)
    {
        // With process 1234 the first call turns "X" into "X&1234&1" and the second into
        // "X&1234&2". The counter restarts with the next test, so the same ID can come up again in
        // one process: a queue storing it must not outlive its test.
        return text + L"&" + std::to_wstring(GetCurrentProcessId()) + L"&" +
               std::to_wstring(++serial);
    }

    // A supported USB printer with one printer device beneath it; returns the printer device's
    // instance ID, which a queue stores to claim it.
    std::wstring AddPrinterWithDevice(const std::wstring& path, const wchar_t* model = L"0720")
    {
        // Maker and model are given by this ID: the default model yields VID_2E7A&PID_0720. The
        // path is independent of it and serves to recognise the printer in the results and in the
        // log.
        const DEVINST usb = tree.AddUsbPrinter(
            Unique(std::wstring(L"USB\\VID_2E7A&PID_") + model + L"\\5&2F3A"), path);
        // A second call of Unique(), so this suffix differs from the USB device's. The caller
        // needs the full text with the suffix, because a queue claims the printer by storing
        // exactly this ID, apart from case.
        const std::wstring printerId = Unique(L"USBPRINT\\QUORTAGPRESS720\\7&1B2C3D4E&0&USB001");
        tree.AddPrinterDevice(usb, printerId);
        return printerId;
    }

    // A new Printers object for each call, so whatever a second call finds cannot come from state
    // kept in the first object; the tree and its call counts do carry over.
    std::vector<DeviceInfo> Enumerate() { return Printers(tree).GetConnectedPrinters(); }

    // The lines of this test's queues, printers and paths; other processes' queues may add
    // information lines of their own.
    std::vector<LogLine> LinesMentioning(const std::vector<std::wstring>& texts) const
    {
        std::vector<LogLine> found;
        for (const auto& line : log.lines) {
            // A line that contains several of the texts is still taken once, and the lines keep
            // their logged order, so the result can be compared with an ordered list. An empty
            // text would match every line.
            if (std::any_of(texts.begin(), texts.end(), [&](const std::wstring& text) {
                    return line.text.find(text) != std::wstring::npos;
                })) {
                found.push_back(line);
            }
        }
        return found;
    }
    // Counts the whole log, including lines caused by queues of other processes. Those may be
    // information lines, so the tests use this for errors and warnings and expect zero.
    std::size_t Count(Level level) const
    {
        return std::count_if(log.lines.begin(), log.lines.end(),
                             [&](const LogLine& line) { return line.level == level; });
    }

    MemoryDeviceTree tree;
    RecordingLogger log;
    // Raised before use, so the first suffix is 1.
    int serial = 0;
};

// The printer device hangs from the root, so it must not be mistaken for a USB printer that has a
// driver.
TEST_F(PrintersTest, NoUsbPrinterGivesAnEmptyListSilently)
{
    tree.AddPrinterDevice(tree.Root(), L"ROOT\\PRINTER\\0000"); // a printer not on USB
    EXPECT_TRUE(Enumerate().empty());
    EXPECT_TRUE(log.lines.empty());
    // Device information sets have to be released on the early way out too, not just after a full
    // enumeration.
    EXPECT_EQ(0u, tree.OpenSets());
}

TEST_F(PrintersTest, UnsupportedAndAbsentPrintersAreSkippedSilently)
{
    // The product number is a supported one and a printer device lies beneath, so the vendor
    // number alone has to rule this printer out.
    const DEVINST otherMaker =
        tree.AddUsbPrinter(L"USB\\VID_04B8&PID_0720\\1", L"\\\\?\\usb#other");
    tree.AddPrinterDevice(otherMaker, L"USBPRINT\\OTHER\\1");
    // The right vendor with an unknown product. Without that check the printer would appear under
    // the fixed name, since it has no printer device.
    tree.AddUsbPrinter(L"USB\\VID_2E7A&PID_0999\\2", L"\\\\?\\usb#unknown-model");
    // Vendor and product both fit; the final false marks the device as not present. It has no
    // printer device either, so ignoring presence would list it and log a line.
    tree.AddUsbPrinter(L"USB\\VID_2E7A&PID_0720\\3", {L"USB\\VID_2E7A&PID_0720"},
                       L"\\\\?\\usb#unplugged", false);
    EXPECT_TRUE(Enumerate().empty());
    EXPECT_TRUE(log.lines.empty());
}

// Having no printer device is not a reason to drop a printer: it can still be reached by its
// device path, so vendor, product and path must be filled in although no queue name is known.
TEST_F(PrintersTest, APrinterWithoutPrinterDeviceIsListedUnderTheFixedName)
{
    const std::wstring path = L"\\\\?\\usb#vid_2e7a&pid_0707#no-driver";
    tree.AddUsbPrinter(L"USB\\VID_2E7A&PID_0707\\5&ABC", path);
    // A printer device that is not present does not count either.
    tree.AddPrinterDevice(tree.AddUsbPrinter(L"USB\\VID_2E7A&PID_0721\\5&DEF", path + L"-2"),
                          L"USBPRINT\\GONE\\1", false);

    const auto printers = Enumerate();

    ASSERT_EQ(2u, printers.size());
    EXPECT_EQ(QUOR_VID_QUOR, printers[0].vendorId);
    EXPECT_EQ(QUOR_PID_TAGPRESS_7W, printers[0].productId);
    EXPECT_EQ(path, printers[0].usbPrintDevicePath);
    EXPECT_EQ(L"QUOR TagPress 360", printers[0].printerName);
    EXPECT_EQ(QUOR_PID_TAGPRESS_720_SWIFT, printers[1].productId);
    // The whole log can be compared here because neither printer has a device ID to look up. If
    // the queues were read all the same, foreign queues without data could add lines.
    EXPECT_EQ((std::vector<LogLine>{{Level::Information, NoPrinterDeviceLine(path)},
                                    {Level::Information, NoPrinterDeviceLine(path + L"-2")}}),
              log.lines);
}

// Neither device is preferred when there are two: the printer is dropped, no queue is consulted
// and the warning carries the number found.
TEST_F(PrintersTest, APrinterWithTwoPrinterDevicesIsLeftOutWithTheCount)
{
    const std::wstring path = L"\\\\?\\usb#vid_2e7a&pid_0720#two";
    const DEVINST usb = tree.AddUsbPrinter(L"USB\\VID_2E7A&PID_0720\\5&ABC", path);
    tree.AddPrinterDevice(usb, L"USBPRINT\\A\\1");
    tree.AddPrinterDevice(usb, L"USBPRINT\\B\\1");

    EXPECT_TRUE(Enumerate().empty());
    EXPECT_EQ((std::vector<LogLine>{
                  {Level::Warning, Prefix + path + L"; expected one printer device but found 2"}}),
              log.lines);
}

TEST_F(PrintersTest, TheQueueIsMatchedIgnoringCaseAndNamedAsTheSpoolerReportsIt)
{
    const std::wstring path = L"\\\\?\\usb#vid_2e7a&pid_0721#matched";
    // The model must be passed, as the default 0720 would fail the product check below.
    const std::wstring printerId = AddPrinterWithDevice(path, L"0721");
    std::wstring storedId = printerId;
    // The tree keeps the upper-case ID while the queue stores "usbprint\quortagpress720...". An
    // exact comparison would match nothing, and the printer would be left out with a warning.
    std::transform(storedId.begin(), storedId.end(), storedId.begin(), ::towlower);
    ScopedPrintQueue queue(UniqueQueueName(L"TP7xx-Discovery Matched"), L"USB001", TestDriverName(),
                           storedId);

    const auto printers = Enumerate();

    ASSERT_EQ(1u, printers.size());
    EXPECT_EQ(QUOR_VID_QUOR, printers[0].vendorId);
    EXPECT_EQ(QUOR_PID_TAGPRESS_720_SWIFT, printers[0].productId);
    EXPECT_EQ(path, printers[0].usbPrintDevicePath);
    // The name has mixed case and a space, and must come back as the spooler holds it, not folded
    // like the ID that was compared.
    EXPECT_EQ(queue.Name(), printers[0].printerName);
    // Errors and warnings are counted instead of comparing the log, because a foreign queue
    // without printer data may rightly add an information line.
    EXPECT_EQ(0u, Count(Level::Error));
    EXPECT_EQ(0u, Count(Level::Warning));
    EXPECT_EQ(0u, tree.OpenSets());
}

TEST_F(PrintersTest, AQueueWithoutPrinterDataIsSkippedAndTheSearchGoesOn)
{
    const std::wstring path = L"\\\\?\\usb#vid_2e7a&pid_0720#after-virtual";
    const std::wstring printerId = AddPrinterWithDevice(path);
    // The spooler lists queues by name: the one without data comes first.
    ScopedPrintQueue virtualPrinter(UniqueQueueName(L"tp7xx-discovery-a"), L"FILE:");
    // This queue claims the printer but is reached second. If the missing data of the first queue
    // ended the search, the list would be empty.
    ScopedPrintQueue queue(UniqueQueueName(L"tp7xx-discovery-b"), L"USB001", TestDriverName(),
                           printerId);

    const auto printers = Enumerate();

    ASSERT_EQ(1u, printers.size());
    EXPECT_EQ(queue.Name(), printers[0].printerName);
    // The path is among the texts so that a warning about the printer itself would show up as an
    // extra line. The one line expected is the skipped queue's.
    EXPECT_EQ((std::vector<LogLine>{{Level::Information, NoPnPDataLine(virtualPrinter.Name())}}),
              LinesMentioning({virtualPrinter.Name(), queue.Name(), path}));
}

TEST_F(PrintersTest, TwoPrintersAreListedInInterfaceOrder)
{
    // The two printers differ in model as well as in path, so a name or product attached to the
    // wrong printer is noticed.
    const std::wstring first = L"\\\\?\\usb#vid_2e7a&pid_0720#first";
    const std::wstring second = L"\\\\?\\usb#vid_2e7a&pid_0707#second";
    // The order of these two calls is the interface order the results are checked against.
    const std::wstring firstId = AddPrinterWithDevice(first);
    const std::wstring secondId = AddPrinterWithDevice(second, L"0707");
    // Queue names sort the other way round, so the order cannot come from the spooler.
    ScopedPrintQueue secondQueue(UniqueQueueName(L"tp7xx-discovery-a"), L"USB002", TestDriverName(),
                                 secondId);
    ScopedPrintQueue firstQueue(UniqueQueueName(L"tp7xx-discovery-b"), L"USB001", TestDriverName(),
                                firstId);

    const auto printers = Enumerate();

    ASSERT_EQ(2u, printers.size());
    EXPECT_EQ(first, printers[0].usbPrintDevicePath);
    EXPECT_EQ(firstQueue.Name(), printers[0].printerName);
    EXPECT_EQ(QUOR_PID_TAGPRESS_720, printers[0].productId);
    EXPECT_EQ(second, printers[1].usbPrintDevicePath);
    EXPECT_EQ(secondQueue.Name(), printers[1].printerName);
    EXPECT_EQ(QUOR_PID_TAGPRESS_7W, printers[1].productId);
}

// Two remote queues catch an open in two ways: reading the first would put the printer in the
// list, and reading the second would log its missing data.
TEST_F(PrintersTest, AQueueOfAnotherMachineIsNeverOpened)
{
    const std::wstring path = L"\\\\?\\usb#vid_2e7a&pid_0720#network";
    const std::wstring printerId = AddPrinterWithDevice(path);
    // Its data would claim the printer, and it holds none readable: opened, it would show.
    ScopedPrintQueue remote(UniqueQueueName(L"tp7xx-discovery-remote"), L"IP_192.0.2.7",
                            TestDriverName(), printerId, QueueAttributeNetwork);
    ScopedPrintQueue remoteWithoutData(UniqueQueueName(L"tp7xx-discovery-remote-bare"),
                                       L"IP_192.0.2.8", TestDriverName(), std::nullopt,
                                       QueueAttributeNetwork);

    EXPECT_TRUE(Enumerate().empty());
    // The printer's own warning is all that may remain; a line naming either remote queue means it
    // was read.
    EXPECT_EQ((std::vector<LogLine>{{Level::Warning, NoQueueLine(path)}}),
              LinesMentioning({remote.Name(), remoteWithoutData.Name(), path}));
}

TEST_F(PrintersTest, EachLocalQueueIsReadOncePerCallForAllPrinters)
{
    std::vector<std::wstring> paths;
    for (int i = 0; i < 3; ++i) {
        paths.push_back(L"\\\\?\\usb#vid_2e7a&pid_0720#unclaimed-" + std::to_wstring(i));
        AddPrinterWithDevice(paths.back()); // no queue claims it: each lookup reads every queue
    }
    // This queue works as a read counter: it stores no ID, so each read of it logs one information
    // line. Three printers searching separately would log it three times.
    ScopedPrintQueue virtualPrinter(UniqueQueueName(L"tp7xx-discovery-virtual"), L"FILE:");

    EXPECT_TRUE(Enumerate().empty());

    // The queue's line comes first because the queues are read during the first printer's lookup;
    // the two later lookups reuse what was read and add just their own warnings.
    EXPECT_EQ((std::vector<LogLine>{{Level::Information, NoPnPDataLine(virtualPrinter.Name())},
                                    {Level::Warning, NoQueueLine(paths[0])},
                                    {Level::Warning, NoQueueLine(paths[1])},
                                    {Level::Warning, NoQueueLine(paths[2])}}),
              LinesMentioning({virtualPrinter.Name(), L"#unclaimed-"}));

    // A second call is a search of its own.
    log.Clear();
    EXPECT_TRUE(Enumerate().empty());
    // One line again, not zero: what was read must not be kept between calls, or a queue added
    // since would be missed.
    EXPECT_EQ(1u, LinesMentioning({virtualPrinter.Name()}).size());
}

// The queue names sort as 0a, 0b, 0c, with the broken one in the middle. The first printer is
// matched at 0a before the failure; the second has a good queue at 0c, which is not reached; the
// third has no queue at all. The last two end alike.
TEST_F(PrintersTest, AQueueThatCannotBeOpenedEndsTheSearchOfEveryPrinterAfterIt)
{
    const std::wstring foundPath = L"\\\\?\\usb#vid_2e7a&pid_0720#before-broken";
    const std::wstring lostPath = L"\\\\?\\usb#vid_2e7a&pid_0720#after-broken";
    const std::wstring lostPath2 = L"\\\\?\\usb#vid_2e7a&pid_0720#after-broken-2";
    const std::wstring foundId = AddPrinterWithDevice(foundPath);
    const std::wstring lostId = AddPrinterWithDevice(lostPath);
    const std::wstring lostId2 = AddPrinterWithDevice(lostPath2);
    ScopedPrintQueue foundQueue(UniqueQueueName(L"tp7xx-discovery-0a"), L"USB001", TestDriverName(),
                                foundId);
    ScopedPrintQueue lostQueue(UniqueQueueName(L"tp7xx-discovery-0c"), L"USB002", TestDriverName(),
                               lostId);
    // Declared outside the block so that the results can be checked after the broken queue has
    // gone out of scope.
    std::vector<DeviceInfo> printers;
    std::wstring openError;
    {
        ScopedUnopenablePrintQueue broken(L"tp7xx-discovery-0b");
        printers = Enumerate();
        // The expected text is built from the error code, so it has the system's own wording
        // instead of a fixed one.
        openError = common::Win32Error(ERROR_INVALID_PRINTER_NAME, L"").Message();
    }

    ASSERT_EQ(1u, printers.size());
    EXPECT_EQ(foundQueue.Name(), printers[0].printerName);
    const std::wstring failed = L"GetPrinterNameByDeviceInstanceId() for '";
    // The error stands once but its consequence twice: the failed open is remembered for the rest
    // of the call and reported for each later printer without another attempt. The first filter
    // text also occurs in NoQueueLine, so a warning about the printer that was found would show as
    // well.
    EXPECT_EQ((std::vector<LogLine>{
                  {Level::Error, L"GetPrinterNameByDeviceInstanceId(): Win32Error: " + openError},
                  {Level::Warning, failed + lostId + L"' failed: " + openError},
                  {Level::Warning, NoQueueLine(lostPath)},
                  {Level::Warning, failed + lostId2 + L"' failed: " + openError},
                  {Level::Warning, NoQueueLine(lostPath2)}}),
              LinesMentioning({L"GetPrinterNameByDeviceInstanceId()", L"#after-broken"}));
}

// The two numbers vary separately, so a cost that multiplies them cannot pass for one that adds
// them.
struct CostCase {
    int printers;     // supported USB printers, each with one printer device beneath it
    int otherDevices; // printer devices beneath no USB printer
};

// The calls of one enumeration grow with the printers plus the printer devices: the printer
// devices' parents are asked once per call, not once per printer.
TEST_F(PrintersTest, SetupCallsGrowWithPrintersPlusPrinterDevices)
{
    // The last case has 8 printers and 16 printer devices. Asking for parents once per printer
    // would take 8 * 16 = 128 calls, where 16 are allowed.
    const std::vector<CostCase> cases = {{1, 0}, {2, 3}, {5, 0}, {8, 8}};
    for (const CostCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.printers) + " printers, " + std::to_string(c.otherDevices) +
                     " other printer devices");
        // A tree of its own for each case, as call counts add up over the life of a tree. Unique()
        // still takes its numbers from the fixture, which does no harm.
        MemoryDeviceTree fleet;
        for (int i = 0; i < c.printers; ++i) {
            const DEVINST usb = fleet.AddUsbPrinter(Unique(L"USB\\VID_2E7A&PID_0720\\5&COST"),
                                                    L"\\\\?\\usb#cost-" + std::to_wstring(i));
            // No queue claims it: the printer is left out, after its one queue lookup.
            fleet.AddPrinterDevice(usb, Unique(L"USBPRINT\\COST\\1"));
        }
        for (int i = 0; i < c.otherDevices; ++i) {
            fleet.AddPrinterDevice(fleet.Root(), L"ROOT\\PRINTER\\" + std::to_wstring(i));
        }
        // The list is ignored; the calls made on the way are what is checked.
        Printers(fleet).GetConnectedPrinters();

        const int p = c.printers;
        const int d = c.printers + c.otherDevices;
        // One set for the USB printer interfaces and one for the printer devices, however many
        // printers there are.
        EXPECT_EQ(2, fleet.CallCount(SetupCall::GetClassDevs));
        // The extra call is the one that reports the end of the list; the same holds for
        // EnumDeviceInfo below.
        EXPECT_EQ(p + 1, fleet.CallCount(SetupCall::EnumDeviceInterfaces));
        // Two calls for each interface, the usual Windows pattern of asking for the size and then
        // for the data.
        EXPECT_EQ(2 * p, fleet.CallCount(SetupCall::GetDeviceInterfaceDetail));
        EXPECT_EQ(p, fleet.CallCount(SetupCall::GetDevNodeRegistryProperty));
        EXPECT_EQ(d + 1, fleet.CallCount(SetupCall::EnumDeviceInfo));
        EXPECT_EQ(d, fleet.CallCount(SetupCall::GetParent));
        // Printer devices beneath no USB printer are not asked for an ID: the case {2, 3} has 5
        // devices but needs 2 IDs.
        EXPECT_EQ(p, fleet.CallCount(SetupCall::GetDeviceId)); // the printer devices' IDs
        EXPECT_EQ(2, fleet.CallCount(SetupCall::DestroyDeviceInfoList));
    }
}

// Without a supported USB printer the printer devices are never walked.
TEST_F(PrintersTest, PrinterDevicesAreNotWalkedWithoutASupportedPrinter)
{
    // A USB printer is there but of another maker, so the walk has to depend on supported
    // printers, not on the interface list being non-empty.
    tree.AddUsbPrinter(L"USB\\VID_04B8&PID_0720\\1", L"\\\\?\\usb#other");
    tree.AddPrinterDevice(tree.Root(), L"ROOT\\PRINTER\\0000");
    EXPECT_TRUE(Enumerate().empty());
    EXPECT_EQ(0, tree.CallCount(SetupCall::EnumDeviceInfo));
    EXPECT_EQ(0, tree.CallCount(SetupCall::GetParent));
}

} // namespace
} // namespace quor::lcl
