// The same fault reads the same everywhere: the tool's status, doctor and watch (the fleet
// engine) and the C API give one result code and the one reason for it, with advice where one
// helps, for a queue that does not
// exist, a printer that refuses the connection, and replies that are no status record (a
// printer answering garbage, an HTTP server on the port). And a --host text is taken literally.
#include "fakes/tools/network_queue.h"
#include "fakes/tools/run_cli.h"
#include "fakes/tools/simulated_printer.h"
#include "fakes/tools/surfaces.h"
#include "fakes/loopback_printer.h"

#include "native/export/tp7xx.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using tp7xx::test::AskEverySurface;
using tp7xx::test::ExpectSameReason;
using tp7xx::test::NetworkQueue;
using tp7xx::test::SimulatedPrinter;
using tp7xx::test::Surfaces;
using tp7xx::test::TargetKind;

// Answers anything with an HTTP error page, as a web server on port 9100 would.
void AnswerLikeAWebServer(tp7xx::test::PeerConnection& peer)
{
    peer.Receive(3);
    const std::string page = "HTTP/1.1 400 Bad Request\r\nContent-Type: text/html\r\n"
                             "Content-Length: 11\r\nConnection: close\r\n\r\nBad Request";
    peer.Send(tp7xx::test::Bytes(page.begin(), page.end()));
    peer.Close();
}

TEST(Reasons, EverySurfaceGivesTheSameReasonForTheSameFault)
{
    SimulatedPrinter garbage(SimulatedPrinter::LoopbackAddress(4), "reasons-garbage");
    tp7xx::sim::Faults faults;
    faults.garbage = true;
    garbage.Engine().SetFaults(faults);
    const std::string webAddress = SimulatedPrinter::LoopbackAddress(5);
    tp7xx::test::LoopbackPrinter web(webAddress);
    const NetworkQueue garbageQueue("reasons-garbage", garbage.Host());
    const NetworkQueue webQueue("reasons-web", webAddress);
    const NetworkQueue offQueue("reasons-off", SimulatedPrinter::LoopbackAddress(6));

    struct Case {
        const char* name;
        std::string queue;
        int code;
        const char* doctorStep;
        const char* reason;
        std::function<void()> beforeEach;
    };
    const Case cases[] = {
        {"unknown queue", "tp7xx-reasons-no-such-queue", TP7XX_ERROR_NOT_FOUND, "queue",
         "knows no print queue 'tp7xx-reasons-no-such-queue'", [] {}},
        {"refused", offQueue.Name(), TP7XX_ERROR_CONNECTION, "connect", "refused", [] {}},
        {"garbage", garbageQueue.Name(), TP7XX_ERROR_NOT_A_STATUS_RECORD, "status-exchange",
         "not a status record: the print state (byte 0, bits 0-2) holds 7", [] {}},
        {"an HTTP server", webQueue.Name(), TP7XX_ERROR_NOT_A_STATUS_RECORD, "status-exchange",
         "not a status record: it is an HTTP answer ('HTTP/1.1 400')",
         [&] {
             web.Finish();
             web.Serve(AnswerLikeAWebServer);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectSameReason(AskEverySurface(TargetKind::Queue, c.queue, c.beforeEach), c.code,
                         c.doctorStep, c.reason);
    }
    web.Finish();
}

// The raw record is handed on byte for byte, whatever it holds.
TEST(Reasons, TheRawRecordIsHandedOnUnchecked)
{
    SimulatedPrinter garbage(SimulatedPrinter::LoopbackAddress(4), "reasons-raw");
    tp7xx::sim::Faults faults;
    faults.garbage = true;
    garbage.Engine().SetFaults(faults);
    const tp7xx::test::CliRun raw =
        tp7xx::test::RunTp7xx({"status", "--host", garbage.Host(), "--raw"});
    EXPECT_EQ(raw.exitStatus, 0) << raw.err;
    EXPECT_EQ(raw.out.substr(0, 2), "FF") << raw.out;
    const tp7xx::test::CliRun table = tp7xx::test::RunTp7xx({"status", "--host", garbage.Host()});
    EXPECT_EQ(table.exitStatus, 1);
    EXPECT_EQ(table.out, "");
    EXPECT_NE(table.err.find("not a status record"), std::string::npos) << table.err;
}

// Digits and dots make an address only as four decimal numbers 0-255: the old resolver's
// shorthand, octal and hex forms would send the printer's data somewhere else. Wrong usage,
// found before anything is resolved or sent; the C API refuses them as invalid arguments. Read
// the lax way, every text here is a loopback address (or no address at all), so that a reader
// that took one would still send nothing off this machine.
TEST(Reasons, HostTextsAreTakenLiterally)
{
    for (const char* host : {"127.1", "127.0.1", "0x7f.0.0.1", "0177.0.0.1", "127.0.0.300",
                             "127.0.0.1.5", "2130706433", "127.0.0.1.", "127.1:9100"}) {
        SCOPED_TRACE(host);
        for (const char* command : {"status", "doctor", "print"}) {
            std::vector<std::string> arguments{command, "--host", host};
            if (std::string(command) == "print") {
                arguments.push_back("nonexistent-print-file");
            }
            const tp7xx::test::CliRun run = tp7xx::test::RunTp7xx(arguments);
            EXPECT_EQ(run.exitStatus, 2) << command << ": " << run.err;
            EXPECT_NE(run.err.find("is no IPv4 address"), std::string::npos) << run.err;
        }
        tp7xx_printer* printer = nullptr;
        EXPECT_EQ(tp7xx_open_host(host, &printer), TP7XX_ERROR_INVALID_ARGUMENT);
        EXPECT_EQ(printer, nullptr);
    }
    const tp7xx::test::CliRun broken = tp7xx::test::RunTp7xx({"status", "--host", "printer\xff"});
    EXPECT_EQ(broken.exitStatus, 2) << broken.err;
    EXPECT_NE(broken.err.find("not valid UTF-8"), std::string::npos) << broken.err;
}

} // namespace
