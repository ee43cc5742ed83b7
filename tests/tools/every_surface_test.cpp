// One fault, one verdict: each fault a user meets is fed to every surface that reports one
// printer (the tool's status and watch, the C API's single call and its fleet, the Python
// package's Printer and Fleet, the exporter's metrics), and each gives the same result code and
// the same reason, the words of the one table that turns a fault into them (the exporter its
// label for that reason). The faults that take the protocol's own
// time (a silent printer, a held lock) are in every_surface_slow_test.cpp.
#include "fakes/loopback_printer.h"
#include "fakes/tools/simulated_printer.h"
#include "fakes/tools/surfaces.h"

#include "native/export/tp7xx.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

namespace {

using tp7xx::test::ExpectOneVerdict;
using tp7xx::test::SimulatedPrinter;
using tp7xx::test::TargetKind;

struct Fault {
    const char* name;
    TargetKind kind;
    std::string target;
    int code;
    std::string reason;
    // The exporter's label for the reason (its metrics carry no code).
    std::string exporterReason;
    // Runs before each surface is asked (a stand-in that serves one connection at a time).
    std::function<void()> beforeEach = [] {};
};

// Answers anything with `reply`, as a web server on port 9100 would.
tp7xx::test::LoopbackPrinter::Script AnswerWith(const std::string& reply)
{
    return [reply](tp7xx::test::PeerConnection& peer) {
        peer.Receive(3);
        peer.Send(tp7xx::test::Bytes(reply.begin(), reply.end()));
        peer.Close();
    };
}

TEST(EverySurface, EachFaultGivesOneCodeAndOneReasonEverywhere)
{
    SimulatedPrinter printer(SimulatedPrinter::LoopbackAddress(10), "every-surface");
    const std::string webAddress = SimulatedPrinter::LoopbackAddress(11);
    tp7xx::test::LoopbackPrinter web(webAddress);
    const std::string refusing = SimulatedPrinter::LoopbackAddress(12);
    const auto faults = [&](auto set) {
        return [&printer, set] {
            tp7xx::sim::Faults faults;
            set(faults);
            printer.Engine().SetFaults(faults);
        };
    };
    const auto serving = [&](const std::string& reply) {
        return [&web, reply] {
            web.Finish();
            web.Serve(AnswerWith(reply));
        };
    };
    // A date on which the first 32 bytes of this answer hold a value every field's table lists.
    const std::string ok = "HTTP/1.1 200 OK\r\nDate: Fri, 01 Jan 2027 00:00:00 GMT\r\n"
                           "Content-Length: 0\r\n\r\n";
    const std::string notFound = "HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\n"
                                 "Content-Length: 9\r\n\r\nnot found";

    std::vector<Fault> table = {
        {"refused", TargetKind::Host, refusing, TP7XX_ERROR_CONNECTION, "refused", "refused"},
        {"short reply", TargetKind::Host, printer.Host(), TP7XX_ERROR_IO, "after 10 of 32 bytes",
         "io", faults([](auto& f) { f.closeAfterReplyBytes = 10; })},
        {"reset", TargetKind::Host, printer.Host(), TP7XX_ERROR_IO, "reset", "io",
         faults([](auto& f) { f.reset = true; })},
        {"garbage", TargetKind::Host, printer.Host(), TP7XX_ERROR_NOT_A_STATUS_RECORD,
         "not a status record: the print state (byte 0, bits 0-2) holds 7", "invalid_record",
         faults([](auto& f) { f.garbage = true; })},
        {"HTTP 200 with a date", TargetKind::Host, webAddress, TP7XX_ERROR_NOT_A_STATUS_RECORD,
         "not a status record: it is an HTTP answer ('HTTP/1.1 200')", "invalid_record",
         serving(ok)},
        {"HTTP 404", TargetKind::Host, webAddress, TP7XX_ERROR_NOT_A_STATUS_RECORD,
         "not a status record: it is an HTTP answer ('HTTP/1.1 404')", "invalid_record",
         serving(notFound)},
        {"unknown queue", TargetKind::Queue, "tp7xx-every-surface-no-such-queue",
         TP7XX_ERROR_NOT_FOUND, "knows no print queue 'tp7xx-every-surface-no-such-queue'",
         "not_found"},
        // An IPv4 address written as IPv6 is that printer.
        {"IPv4 written as IPv6", TargetKind::Host, "[::ffff:" + printer.Host() + "]:9100", 0, "",
         "", faults([](auto&) {})},
        {"hex address", TargetKind::Host, "0x7f.0.0.1", TP7XX_ERROR_INVALID_ARGUMENT,
         "'0x7f.0.0.1' is no IPv4 address", ""},
        {"shorthand address", TargetKind::Host, "127.1", TP7XX_ERROR_INVALID_ARGUMENT,
         "'127.1' is no IPv4 address", ""},
    };
#ifndef _WIN32
    const std::string file = testing::TempDir() + "tp7xx-every-surface-file";
    std::ofstream(file) << "not a printer";
    table.push_back({"/dev/null", TargetKind::Device, "/dev/null", TP7XX_ERROR_CONNECTION,
                     "the device '/dev/null' is one of the kernel's memory devices", "refused"});
    table.push_back({"a regular file", TargetKind::Device, file, TP7XX_ERROR_CONNECTION,
                     "the device '" + file + "' is a regular file", "refused"});
#endif
    for (const Fault& fault : table) {
        SCOPED_TRACE(fault.name);
        ExpectOneVerdict(fault.kind, fault.target, fault.code, fault.reason, fault.exporterReason,
                         fault.beforeEach);
    }
    web.Finish();
}

} // namespace
