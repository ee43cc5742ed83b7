// The built tool on a machine without the CUPS client library: it starts, reaches a printer by
// address and refuses a queue with the words that name the missing library, and never crashes.
// libcups is hidden from one child at a time by a mount namespace of its own, in which the
// library's file is an empty one.
#include "fakes/shell_command.h"
#include "tcp/loopback_printer.h"

#include <gtest/gtest.h>

#include <cups/cups.h>
#include <dlfcn.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char* const PrinterAddress = "127.0.0.120";

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// The file the system's libcups.so.2 is, as this test program (which links it) loaded it.
std::string CupsLibraryFile()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&cupsServer), &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    char resolved[PATH_MAX];
    return realpath(info.dli_fname, resolved) != nullptr ? resolved : "";
}

// tp7xx with these arguments where libcups cannot be loaded; standard output and error together.
tp7xx::test::ShellRun RunWithoutCups(const std::string& library,
                                     const std::vector<std::string>& arguments)
{
    std::string command = "unshare --mount sh -c 'mount --bind /dev/null \"$0\" && exec \"$@\"' " +
                          Quoted(library) + " " + Quoted(TP7XX_PROGRAM);
    for (const auto& argument : arguments) {
        command += " " + Quoted(argument);
    }
    return tp7xx::test::RunShell(command + " 2>&1");
}

class ProgramWithoutCups : public ::testing::Test {
protected:
    void SetUp() override
    {
        library = CupsLibraryFile();
        if (library.empty()) {
            GTEST_SKIP() << "the loaded libcups.so.2 has no file name";
        }
        if (tp7xx::test::RunShell("unshare --mount sh -c 'mount --bind /dev/null " +
                                  Quoted(library) + "' 2>/dev/null")
                .exitStatus != 0) {
            GTEST_SKIP() << "this machine lets the test make no mount namespace (unshare --mount)";
        }
    }

    std::string library;
};

TEST_F(ProgramWithoutCups, StartsAndReachesAPrinterByAddress)
{
    EXPECT_EQ(RunWithoutCups(library, {"--version"}).exitStatus, 0);

    tp7xx::test::LoopbackPrinter printer(PrinterAddress);
    tp7xx::test::Bytes request;
    printer.Serve([&](tp7xx::test::PeerConnection& connection) {
        request = connection.Receive(3);
        tp7xx::test::Bytes record(32, 0x00);
        record[1] = 0x32;
        connection.Send(record);
        connection.ReceiveUntilClosed();
    });
    const auto status = RunWithoutCups(library, {"status", "--host", PrinterAddress, "--raw"});
    printer.Finish();
    EXPECT_EQ(status.exitStatus, 0) << status.out;
    EXPECT_EQ(request, (tp7xx::test::Bytes{0x1B, 0x41, 0x00}));
    EXPECT_NE(status.out.find("00 32 00"), std::string::npos) << status.out;
}

TEST_F(ProgramWithoutCups, AQueueIsRefusedWithTheMissingLibraryNamed)
{
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"status", "TP-Front-Desk"},
          std::vector<std::string>{"list", "--all"}}) {
        SCOPED_TRACE(arguments[0] + " " + arguments[1]);
        const auto run = RunWithoutCups(library, arguments);
        // 1: no result, as for a scheduler that cannot be reached; never a signal (-1).
        EXPECT_EQ(run.exitStatus, 1) << run.out;
        EXPECT_NE(run.out.find("the CUPS client library libcups.so.2 cannot be loaded"),
                  std::string::npos)
            << run.out;
    }
}

} // namespace
