// The built tool on a machine without the CUPS client library or libudev, which the library
// loads only when a route needs them: it starts, reaches a printer by address, and refuses a
// queue or a USB listing with words that name the missing library, never crashing. A library
// is hidden from one child at a time by a mount namespace of its own, in which its file is an
// empty one.
#include "fakes/shell_command.h"
#include "fakes/loopback_printer.h"
#include "fakes/test_addresses.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string PrinterAddress() { return tp7xx::test::TestAddress(120); }
const char* const Cups = "libcups.so.2";
const char* const Udev = "libudev.so.1";

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// The file the system loads for a SONAME; empty when it has none.
std::string LibraryFile(const char* soname)
{
    void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    link_map* map = nullptr;
    if (library == nullptr || dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) {
        return {};
    }
    char resolved[PATH_MAX];
    return realpath(map->l_name, resolved) != nullptr ? resolved : "";
}

// The shell command that runs `command` where each of the files is an empty one.
std::string Without(const std::vector<std::string>& files, const std::string& command)
{
    std::string mounts;
    for (const auto& file : files) {
        mounts += "mount --bind /dev/null " + file + " && ";
    }
    return "unshare --mount sh -c " + Quoted(mounts + command);
}

class ProgramWithoutSystemLibraries : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* soname : {Cups, Udev}) {
            files.push_back(LibraryFile(soname));
            if (files.back().empty()) {
                GTEST_SKIP() << "the system loads no file for " << soname;
            }
        }
        if (tp7xx::test::RunShell(Without(files, "true") + " 2>/dev/null").exitStatus != 0) {
            GTEST_SKIP() << "this machine lets the test make no mount namespace (unshare --mount)";
        }
    }

    // tp7xx with these arguments where the libraries cannot be loaded; its standard output and
    // error together.
    tp7xx::test::ShellRun Run(const std::vector<const char*>& hidden,
                              const std::vector<std::string>& arguments) const
    {
        std::vector<std::string> hiddenFiles;
        for (const char* soname : hidden) {
            hiddenFiles.push_back(soname == Cups ? files[0] : files[1]);
        }
        std::string command = "exec \"$0\"";
        for (std::size_t i = 0; i < arguments.size(); ++i) {
            command += " \"$" + std::to_string(i + 1) + "\"";
        }
        std::string line = Without(hiddenFiles, command) + " " + Quoted(TP7XX_PROGRAM);
        for (const auto& argument : arguments) {
            line += " " + Quoted(argument);
        }
        return tp7xx::test::RunShell(line + " 2>&1");
    }

    std::vector<std::string> files; // libcups', libudev's
};

TEST_F(ProgramWithoutSystemLibraries, StartsAndReachesAPrinterByAddress)
{
    EXPECT_EQ(Run({Cups, Udev}, {"--version"}).exitStatus, 0);

    tp7xx::test::LoopbackPrinter printer(PrinterAddress());
    tp7xx::test::Bytes request;
    printer.Serve([&](tp7xx::test::PeerConnection& connection) {
        request = connection.Receive(3);
        tp7xx::test::Bytes record(32, 0x00);
        record[1] = 0x32;
        connection.Send(record);
        connection.ReceiveUntilClosed();
    });
    const auto status = Run({Cups, Udev}, {"status", "--host", PrinterAddress(), "--raw"});
    printer.Finish();
    EXPECT_EQ(status.exitStatus, 0) << status.out;
    EXPECT_EQ(request, (tp7xx::test::Bytes{0x1B, 0x41, 0x00}));
    EXPECT_NE(status.out.find("00 32 00"), std::string::npos) << status.out;
}

TEST_F(ProgramWithoutSystemLibraries, ARouteThatNeedsOneIsRefusedWithItsName)
{
    struct Case {
        const char* hidden;
        std::vector<std::string> arguments;
        std::string words;
    };
    const std::string cups = "the CUPS client library libcups.so.2 cannot be loaded (";
    const std::string udev = "the udev library libudev.so.1 cannot be loaded (";
    const Case cases[] = {
        {Cups, {"status", "TP-Front-Desk"}, cups},
        {Cups, {"list", "--all"}, cups},
        {Udev, {"list"}, udev},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.hidden) + ": " + c.arguments[0]);
        const auto run = Run({c.hidden}, c.arguments);
        // 1: no result, as for a spooler or udev that cannot be asked; never a signal (-1).
        EXPECT_EQ(run.exitStatus, 1) << run.out;
        EXPECT_NE(run.out.find(c.words), std::string::npos) << run.out;
    }
}

} // namespace
