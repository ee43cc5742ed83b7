// The commands for support staff against a simulated printer, in-process: doctor names the step
// that fails, every command speaks JSON (errors too), --host takes a port, and Ctrl-C stops a
// firmware update only between blocks. watch has watch_test.cpp.
#include "lcl/lock/printer_access_synchronizer.h"
#include "tools/cli/interruption.h"
#include "tools/cli/targets.h"
#include "fakes/test_addresses.h"
#include "fakes/tools/run_cli.h"
#include "fakes/tools/simulated_printer.h"
#include "tp7xx_version.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>
#include <sstream>

namespace {

using tp7xx::test::CliRun;
using tp7xx::test::Eventually;
using tp7xx::test::RunTp7xx;
using tp7xx::test::SimulatedPrinter;
using Bytes = std::vector<std::uint8_t>;
using Json = nlohmann::json;

// Nothing listens there: connections are refused.
std::string SilentAddress() { return tp7xx::test::TestAddress(103); }

// Closes the file before the caller gets the path, so a command can read it at once. The name
// alone tells the files of this suite apart, and using one again replaces the content.
std::string TempFile(const std::string& name, const Bytes& bytes)
{
    const std::string path = testing::TempDir() + "tp7xx-cli-support-" + name;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
}

// One simulated printer is reached both by its device path and by its host address. Each test has
// its own printer and its own interruption, so a stop requested in one test cannot end a command
// in another.
class CliSupportTest : public testing::Test {
protected:
    CliSupportTest() : printer(SimulatedPrinter::LoopbackAddress(2), "cli-support") {}

    // Hands the command a pointer to the fixture's interruption, which lets a callback request a
    // stop while this call is still running.
    CliRun Run(const std::vector<std::string>& arguments, tp7xx::cli::Clock* clock = nullptr)
    {
        return RunTp7xx(arguments, {nullptr, &interruption, clock});
    }

    SimulatedPrinter printer;
    tp7xx::cli::Interruption interruption;
};

// Checks on each run that the report's "ok" agrees with the exit status, 0 for true and anything
// else for false. Output that is not JSON makes the parse throw, which fails the test.
Json Doctor(const CliRun& run)
{
    const Json json = Json::parse(run.out);
    EXPECT_EQ(json.at("ok").get<bool>(), run.exitStatus == 0) << run.out;
    return json;
}

TEST_F(CliSupportTest, DoctorWalksEveryStepOfAWorkingPrinter)
{
    // The two routes differ only at the start: a host has its address split and its name resolved,
    // a device path has one step for the device. From the lock on they are the same.
    const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> cases = {
        {{"--host", printer.Host() + ":9100"},
         {"address", "name-resolution", "lock", "connect", "status-exchange", "readiness"}},
        {{"--device", printer.DevicePath()},
         {"device", "lock", "connect", "status-exchange", "readiness"}},
    };
    for (const auto& [target, expected] : cases) {
        std::vector<std::string> arguments{"doctor", "--json"};
        arguments.insert(arguments.end(), target.begin(), target.end());
        const CliRun run = Run(arguments);
        EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
        std::vector<std::string> steps;
        const Json json = Doctor(run);
        for (const auto& step : json.at("steps")) {
            EXPECT_TRUE(step.at("ok").get<bool>()) << step.dump();
            steps.push_back(step.at("step"));
        }
        // Comparing the whole list makes a missing, additional or reordered step fail, not only a
        // step that went wrong.
        EXPECT_EQ(steps, expected);
    }
    const CliRun text = Run({"doctor", "--host", printer.Host()});
    EXPECT_EQ(text.exitStatus, 0);
    // The run of spaces is part of the expectation: it pins the columns of the text report.
    EXPECT_NE(text.out.find("  ok    readiness       idle; "), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("every step passed\n"), std::string::npos) << text.out;
}

TEST_F(CliSupportTest, DoctorStopsAtTheStepThatFails)
{
    struct Case {
        std::string name;
        std::function<void()> arrange;
        std::vector<std::string> arguments;
        std::string failedStep;
        std::string detail;
    };
    const std::string queue = "tp7xx-cli-support-no-such-queue";
    const Case cases[] = {
        {"unknown queue", [] {}, {queue}, "queue", "knows no usable queue '" + queue + "'"},
        {"refused", [] {}, {"--host", SilentAddress()}, "connect", "cannot open a connection"},
        {"no such name",
         [] {},
         {"--host", "no-such-printer.invalid"},
         "name-resolution",
         "does not resolve"},
        {"printing",
         [&] { printer.Engine().SetPrintState(tp7xx::sim::PrintState::Printing); },
         {"--host", printer.Host()},
         "readiness",
         "the printer is printing"},
        {"error state",
         [&] { printer.Engine().SetPrintState(tp7xx::sim::PrintState::Error); },
         {"--device", printer.DevicePath()},
         "readiness",
         "not ready: error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        std::vector<std::string> arguments{"doctor", "--json"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const CliRun run = Run(arguments);
        EXPECT_EQ(run.exitStatus, 1) << run.out;
        const Json json = Doctor(run);
        EXPECT_EQ(json.at("failedStep"), c.failedStep) << run.out;
        const Json& last = json.at("steps").back();
        EXPECT_FALSE(last.at("ok").get<bool>());
        EXPECT_NE(last.at("detail").get<std::string>().find(c.detail), std::string::npos)
            << run.out;
        EXPECT_FALSE(last.at("why").get<std::string>().empty());
        EXPECT_FALSE(last.at("try").get<std::string>().empty());
        for (std::size_t i = 0; i + 1 < json.at("steps").size(); ++i) {
            EXPECT_TRUE(json.at("steps")[i].at("ok").get<bool>());
        }
    }
}

// One printer has one lock however its address is written: "--host A" and "--host A:9100" (and
// the C API's tp7xx_open_host, and the fleet engine, which name it the same way) exclude each
// other, so that two programs never talk to it at once.
TEST_F(CliSupportTest, DoctorFindsTheLockHeldAndLeavesThePrinterAlone)
{
    const std::string plain = printer.Host();
    const std::string withPort = printer.Host() + ":9100";
    // All four pairings of the two spellings, so that neither depends on which side took the lock
    // first.
    const struct {
        std::string held;
        std::string asked;
    } cases[] = {{plain, plain}, {plain, withPort}, {withPort, plain}, {withPort, withPort}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.held + " held, " + c.asked + " asked");
        // Taken under the name the tool derives from the address, and held to the end of the
        // iteration, so it spans the doctor run. That run is in this same process, so the lock has
        // to exclude a second holder here too.
        const quor::lcl::PrinterAccessSynchronizer held(tp7xx::cli::HostRouteOf(c.held).printer, 0);
        const CliRun run = Run({"doctor", "--host", c.asked});
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_NE(run.out.find("  FAIL  lock            the printer's access lock is held\n"),
                  std::string::npos)
            << run.out;
        EXPECT_NE(run.out.find("stopped at the step 'lock'"), std::string::npos) << run.out;
        // Doctor must stop before it connects. The log is not cleared between the pairings, so
        // this also covers the earlier ones.
        EXPECT_TRUE(printer.Engine().WireLog().empty());
    }
    // Another port is another printer, with a lock of its own.
    const quor::lcl::PrinterAccessSynchronizer held(tp7xx::cli::HostRouteOf(plain).printer, 0);
    // Whether anything answers on port 9101 does not matter, so the exit status is not checked;
    // only the lock step must not fail while port 9100's lock is held.
    const CliRun other = Run({"doctor", "--host", plain + ":9101"});
    EXPECT_EQ(other.out.find("FAIL  lock"), std::string::npos) << other.out;
}

// Every command's JSON parses, on success and on every kind of error, and an error is an object
// with its exit status.
TEST_F(CliSupportTest, EveryCommandSpeaksJsonErrorsIncluded)
{
    const std::string device = printer.DevicePath();
    const std::string record = TempFile("record-hex", {});
    {
        std::ofstream hex(record, std::ios::trunc);
        for (int i = 0; i < 61; ++i) {
            hex << (i == 0 ? "" : " ") << "01";
        }
        hex << '\n';
    }
    const std::string data = TempFile("data", Bytes(300, 9));
    struct Case {
        std::vector<std::string> arguments;
        int exitStatus;
        const char* key; // a key of the result, or "error"
    };
    const Case cases[] = {
        {{"list"}, 0, "printers"},
        {{"list", "--all"}, 0, "queues"},
        {{"status", "--device", device}, 0, "printStateText"},
        {{"ethernet", "get", "--device", device}, 0, "record"},
        {{"firmware", "--device", device}, 0, "text1"},
        {{"pbb", "--device", device}, 0, "macAddressText"},
        {{"nfc", "--device", device}, 0, "tagText"},
        {{"density", "--device", device, "7"}, 0, "density"},
        {{"print", "--host", printer.Host(), data}, 0, "sentBytes"},
        {{"firmware-update", "--device", device, data, "--delay", "0"}, 0, "sent"},
        {{"doctor", "--device", device}, 0, "steps"},
        {{"bogus"}, 2, "error"},
        {{"status"}, 2, "error"},
        {{"status", "--host", "[::1"}, 2, "error"},
        {{"status", "--host", SilentAddress()}, 1, "error"},
        {{"status", "tp7xx-cli-support-no-such-queue"}, 1, "error"},
        {{"density", "--device", device, "300"}, 2, "error"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        arguments.push_back("--json");
        const CliRun run = Run(arguments);
        SCOPED_TRACE(arguments.front());
        EXPECT_EQ(run.exitStatus, c.exitStatus) << run.out << run.err;
        Json json;
        ASSERT_NO_THROW(json = Json::parse(run.out)) << run.out;
        ASSERT_TRUE(json.contains(c.key)) << run.out;
        if (std::string(c.key) == "error") {
            EXPECT_EQ(json.at("error").at("exitStatus"), c.exitStatus);
            EXPECT_FALSE(json.at("error").at("message").get<std::string>().empty());
        }
    }
    // ethernet set takes the hex text that ethernet get prints.
    const CliRun set = Run({"ethernet", "set", "--device", device, record, "--json"});
    const Json json = Json::parse(set.out);
    EXPECT_EQ(json.at("result"), 0) << set.out;
    const auto current = printer.Engine().CurrentNetworkConfiguration();
    EXPECT_EQ(Bytes(current.begin(), current.end()), Bytes(61, 1));
}

// The first Ctrl-C lets the block in flight finish and stops before the next one. It comes when
// the printer has the first header, during the pause before that block's data.
TEST_F(CliSupportTest, CtrlCStopsAFirmwareUpdateBetweenBlocks)
{
    // The blocks differ in length and in content, so the one that arrives cannot be taken for the
    // other.
    const Bytes first(5000, 1);
    const Bytes second(100, 2);
    printer.Engine().SetTrace([&](const tp7xx::sim::TraceEvent& event) {
        // rfind with position 0 matches only at the start of the text, so this is a prefix test.
        if (event.meaning.rfind("firmware block header", 0) == 0) {
            interruption.Request();
        }
    });
    // The 500 ms pause after a header leaves time for the request to arrive before that block's
    // data goes out. The values pair with the files in order: 7 for the first block, 8 for the
    // second.
    const CliRun run =
        Run({"firmware-update", "--device", printer.DevicePath(), TempFile("block1", first),
             TempFile("block2", second), "--delay", "500", "--value", "7", "--value", "8"});
    // The callback uses the fixture's interruption, which is destroyed before the printer because
    // it is declared after it. Removing the callback here keeps a late event from reaching a dead
    // object.
    printer.Engine().SetTrace({});
    // A stopped update counts as failed even though the block in flight went out whole.
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.out.find("sent block 1 of 2, a firmware block of 5000 bytes (value 7)"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.err.find("stopped on Ctrl-C after 1 of 2 blocks"), std::string::npos) << run.err;
    ASSERT_TRUE(Eventually([&] {
        const auto blocks = printer.Engine().FirmwareBlocks();
        return blocks.size() == 1 && blocks[0].data.size() == first.size();
    }));
    const auto blocks = printer.Engine().FirmwareBlocks();
    EXPECT_EQ(blocks[0].value, 7u);
    EXPECT_EQ(blocks[0].data, first);
}

TEST_F(CliSupportTest, SeveralBlocksGoOutInOrderWithTheirValues)
{
    // A single --value serves both blocks, and it may be hexadecimal: 0x10 arrives as 16 with
    // each. A delay of 0 takes the pauses out of the test.
    const CliRun run =
        Run({"firmware-update", "--device", printer.DevicePath(), TempFile("b1", Bytes(10, 1)),
             TempFile("b2", Bytes(20, 2)), "--delay", "0", "--value", "0x10"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    ASSERT_TRUE(Eventually([&] { return printer.Engine().FirmwareBlocks().size() == 2; }));
    const auto blocks = printer.Engine().FirmwareBlocks();
    // Lengths 10 and 20 with different fill bytes show that the blocks kept the order of the
    // command line.
    EXPECT_EQ(blocks[0].data, Bytes(10, 1));
    EXPECT_EQ(blocks[1].data, Bytes(20, 2));
    EXPECT_EQ(blocks[0].value, 16u);
    EXPECT_EQ(blocks[1].value, 16u);
}

TEST_F(CliSupportTest, VersionIsTheProjectsVersion)
{
    const CliRun run = Run({"--version"});
    EXPECT_EQ(run.exitStatus, 0);
    // The macro is joined to its neighbours at compile time, so it has to be a string literal. The
    // whole output is compared, so nothing else may be printed.
    EXPECT_EQ(run.out, "tp7xx " TP7XX_VERSION "\n");
}

} // namespace
