// The spooler on Linux is CUPS: a private scheduler with queues made by lpadmin.
#include "lcl/discovery/spooler_info.h"

#include "fakes/private_cupsd.h"
#include "fakes/recording_logger.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using quor::native::SpoolerInfo;
using tp7xx::test::RecordingLogger;
using tp7xx::test::ScopedCupsQueue;
using tp7xx::test::ScopedEnvironmentVariable;

// A device URI and whether SpoolerInfo should take it for a USB port. The URI is also the port
// name expected back, unchanged.
struct QueueCase {
    std::string uri;
    bool usbPort;
};

TEST(SpoolerInfoLinuxTest, ReadsTheMakeAndModelAndTheDeviceUriOfAQueue)
{
    const std::vector<QueueCase> cases = {
        {"socket://127.0.0.150:9100", false},
        {"usb://QUOR/TagPress%20720?serial=TP720A0150", true},
        {"lpd://127.0.0.150/queue", false},
    };
    for (const QueueCase& c : cases) {
        SCOPED_TRACE(c.uri);
        // The queue goes at the end of each round, so one name serves all the URIs.
        ScopedCupsQueue queue("tp7xx-spooler", c.uri);
        const SpoolerInfo info(queue.WideName().c_str());
        EXPECT_EQ(L"Local Raw Printer", info.driverName);
        // Widening character by character is enough because the URIs are plain ASCII. The %20 in
        // the usb URI is expected back as it stands, not decoded to a space.
        EXPECT_EQ(std::wstring(c.uri.begin(), c.uri.end()), info.portName);
        EXPECT_EQ(c.usbPort, info.IsUsbPort());
    }
}

// CUPS, like the Windows spooler, finds a queue whatever the letter case of its name.
TEST(SpoolerInfoLinuxTest, FindsAQueueWhateverTheCaseOfItsName)
{
    ScopedCupsQueue queue("TP7xx-Spooler-Case", "socket://127.0.0.150");
    const SpoolerInfo info(L"tp7xx-spooler-case");
    EXPECT_EQ(L"socket://127.0.0.150", info.portName);
}

TEST(SpoolerInfoLinuxTest, UnknownAndUnsendableNamesGiveEmptyMembersSilently)
{
    ScopedCupsQueue queue("tp7xx-spooler-known", "socket://127.0.0.150");
    RecordingLogger log;
    // A lone low surrogate has no UTF-8 form, so this name cannot be sent to the scheduler at all.
    const std::wstring unsendable = L"tp7xx-spooler-known" + std::wstring(1, wchar_t(0xDC00));
    // Three of these names begin with the name of a queue that exists. Were the rest dropped at
    // the slash, the question mark or the surrogate, the lookup would find that queue and the port
    // name would not be empty.
    for (const wchar_t* name : {L"tp7xx no such queue", L"tp7xx-spooler-known/instance",
                                L"tp7xx-spooler-known?x", unsendable.c_str(), L""}) {
        const SpoolerInfo info(name);
        EXPECT_EQ(L"", info.driverName);
        EXPECT_EQ(L"", info.portName);
        EXPECT_FALSE(info.IsUsbPort());
    }
    // An unknown name is an ordinary answer and logs nothing, unlike the unreachable scheduler in
    // the next test.
    EXPECT_TRUE(log.lines.empty());
}

// libcups reads CUPS_SERVER once per thread, so the question is asked on a thread of its own.
TEST(SpoolerInfoLinuxTest, AnUnreachableSchedulerIsAFailureNotAnUnknownQueue)
{
    ScopedCupsQueue queue("tp7xx-spooler-away", "socket://127.0.0.150");
    // Only a place for the results: each thread below assigns to it, and join() comes before the
    // first read, so the two threads never touch it at once.
    SpoolerInfo info(L"");
    std::thread([&] { info = SpoolerInfo(L"tp7xx-spooler-away"); }).join();
    // Shows that the queue can be found while the scheduler answers, so the empty members further
    // down come from the lost connection and not from a missing queue.
    ASSERT_EQ(L"socket://127.0.0.150", info.portName);
    EXPECT_TRUE(info.Answered());

    RecordingLogger log;
    ScopedEnvironmentVariable server("CUPS_SERVER", "/nonexistent/tp7xx/cupsd.sock");
    std::thread([&] { info = SpoolerInfo(L"tp7xx-spooler-away"); }).join();
    EXPECT_EQ(L"", info.driverName);
    EXPECT_EQ(L"", info.portName);
    EXPECT_EQ(info.failure, quor::native::SpoolerFailure::Unreachable);
    const std::wstring why = L"the CUPS scheduler at /nonexistent/tp7xx/cupsd.sock cannot be "
                             L"reached: ENOENT (No such file or directory)";
    EXPECT_EQ(info.failureText, why);
    // The whole log is compared: exactly one error, made of the call with its queue name and the
    // same text that failureText holds.
    EXPECT_EQ(log.Errors(), std::vector<std::wstring>{L"SpoolerInfo(tp7xx-spooler-away): " + why});

    // Without this the line logged by SpoolerInfo would still be there and the comparison for the
    // listing would fail.
    log.Clear();
    quor::native::PrintQueueList list;
    std::thread([&] { list = quor::native::ListSpoolerQueues(); }).join();
    EXPECT_TRUE(list.names.empty());
    EXPECT_EQ(list.failure, quor::native::SpoolerFailure::Unreachable);
    EXPECT_EQ(list.failureText, why);
    EXPECT_EQ(log.Errors(), std::vector<std::wstring>{L"ListPrintQueues(): " + why});
}

} // namespace
