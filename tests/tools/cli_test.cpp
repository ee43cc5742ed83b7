// The tp7xx program against a simulated printer, run in-process: each subcommand's output and
// exit status, and the input checks that must stop before anything reaches the printer.
#include "fakes/test_addresses.h"
#include "fakes/tools/run_cli.h"
#include "fakes/tools/simulated_printer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <numeric>

namespace {

using tp7xx::test::CliRun;
using tp7xx::test::CountLines;
using tp7xx::test::Eventually;
using tp7xx::test::Hex;
using tp7xx::test::RunTp7xx;
using tp7xx::test::SimulatedPrinter;
using Bytes = std::vector<std::uint8_t>;

// Nothing listens there: connections are refused.
std::string SilentAddress() { return tp7xx::test::TestAddress(103); }

// Writes the bytes to a file in gtest's temporary directory and returns its path. The name is not
// made unique: a second call with the same name truncates and replaces the first file, which the
// USB print test relies on when it writes "print" once per size. An empty vector gives an existing
// file of zero bytes.
std::string TempFile(const std::string& name, const Bytes& bytes)
{
    const std::string path = testing::TempDir() + "tp7xx-cli-" + name;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
}

// Gives back the whole file as bytes. A file that cannot be opened reads as no bytes, so a missing
// output file fails the caller's comparison with its record instead of throwing.
Bytes ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Test data that counts up from 1 and wraps with the byte type: 1, 2, ... 255, 0, 1, and so on, so
// byte i is (i + 1) % 256. A dropped or doubled byte shifts all that follow it and shows up when
// the data is compared.
Bytes Sequence(std::size_t count)
{
    Bytes bytes(count);
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{1});
    return bytes;
}

// Copies a fixed-size record into a vector, so that records of different lengths can go to Hex or
// be compared with what ReadFile returns.
template <std::size_t N>
Bytes ToBytes(const std::array<std::uint8_t, N>& record)
{
    return Bytes(record.begin(), record.end());
}

// gtest builds a new fixture for each test, so every test gets its own simulated printer, and a
// state, density or log changed in one test does not carry over to the next.
class CliTest : public testing::Test {
protected:
    CliTest() : printer(SimulatedPrinter::LoopbackAddress(0), "cli") {}

    // Appends the target behind the subcommand and its own arguments: {"density", "7"} becomes
    // density 7 --device <path>. The list is taken by value, so callers can pass a braced list and
    // get an extended copy.
    std::vector<std::string> OnDevice(std::vector<std::string> arguments) const
    {
        arguments.push_back("--device");
        arguments.push_back(printer.DevicePath());
        return arguments;
    }
    // The same for the simulator's network side. Only subcommands that accept --host can use it;
    // firmware, for one, refuses that option.
    std::vector<std::string> OnHost(std::vector<std::string> arguments) const
    {
        arguments.push_back("--host");
        arguments.push_back(printer.Host());
        return arguments;
    }

    // Lives until the fixture is destroyed after the test body, so the engine can still be asked
    // what arrived once the run has returned.
    SimulatedPrinter printer;
};

TEST_F(CliTest, StatusTableOverBothDirectTargetsShowsTheDecodedRecord)
{
    // Both targets lead to the same simulator, so the same texts are expected whichever way the
    // record travelled.
    for (const auto& arguments : {OnHost({"status"}), OnDevice({"status"})}) {
        const CliRun run = RunTp7xx(arguments);
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_NE(run.out.find("print state:"), std::string::npos) << run.out;
        // The check before this one looks for the label alone; this one also pins the padding and
        // the value. If only this one fails, the column layout or the state changed, not the
        // presence of the row.
        EXPECT_NE(run.out.find("print state:         idle\n"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("media presence - ok"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("TP720-0421"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("Good"), std::string::npos) << run.out;
        // The number is shown in both bases: 0x732 is 7 * 256 + 3 * 16 + 2 = 1842.
        EXPECT_NE(run.out.find("1842 (0x732)"), std::string::npos) << run.out;
    }
}

TEST_F(CliTest, StatusRawPrintsTheThirtyTwoBytesAsTheyCame)
{
    const CliRun run = RunTp7xx(OnHost({"status", "--raw"}));
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    // The expected text is made from the simulator's own record, and the whole output is compared,
    // so a heading or an extra line beside the hex text fails the test.
    EXPECT_EQ(run.out, Hex(ToBytes(printer.Engine().State().status)) + "\n");
}

TEST_F(CliTest, StatusJsonCarriesEveryDecodedFieldAndTheRawRecord)
{
    // A copy is changed and handed back with SetState. The same copy later serves as the expected
    // raw record, so both must stay in step: a change made after SetState would be expected but
    // never served.
    auto state = printer.Engine().State();
    state.SetPrintState(tp7xx::sim::PrintState::Busy);
    state.SetBattery(2);
    printer.Engine().SetState(state);

    const CliRun run = RunTp7xx(OnDevice({"status", "--json"}));
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const auto json = nlohmann::json::parse(run.out);
    EXPECT_EQ(json.at("printState"), 2);
    EXPECT_EQ(json.at("printStateText"), "busy");
    // The table words the same state differently from the JSON: "busy (not ready)" against plain
    // "busy". Scripts that compare printStateText depend on the short form.
    EXPECT_NE(RunTp7xx(OnDevice({"status"})).out.find("busy (not ready)"), std::string::npos);
    EXPECT_EQ(json.at("batteryStatusText"), "low");
    EXPECT_EQ(json.at("mediaStatusText"), "media presence - ok");
    EXPECT_EQ(json.at("text11to21"), "TP720-0421");
    EXPECT_EQ(json.at("value1to4"), 1842);
    EXPECT_EQ(json.at("value31"), 42);
    EXPECT_EQ(json.at("raw"), Hex(ToBytes(state.status)));
    // For these keys only the presence is checked, so the simulator's values for them may change
    // without breaking the test. Using contains() reports a missing key by name, where at() would
    // throw and end the test.
    for (const char* key :
         {"value5to6", "cutterStatusText", "errorStatusText", "value9", "value23to26",
          "value27to28", "chargingAdapterText", "chargingStatusText", "batteryHealthText"}) {
        EXPECT_TRUE(json.contains(key)) << key;
    }
}

TEST_F(CliTest, RecordsOfTheUsbCommandsAreDecoded)
{
    struct Case {
        const char* command;
        std::vector<std::string> expected;
    };
    // The texts are what the simulator answers with by default. Each must appear somewhere in the
    // output; their order and labels are left open. The records are asked for over the device path
    // only, since this is the USB side.
    const Case cases[] = {
        {"firmware", {"TP7xx-FW 1.04.2", "2024-03-18", "A3", "BOOT 0.9.1"}},
        {"pbb", {"PBB-720", "PBB-FW 2.1.0", "00:1B:7A:0C:3D:4E"}},
        {"nfc", {"QUOR 62x29", "QUOR"}},
    };
    for (const auto& c : cases) {
        const CliRun run = RunTp7xx(OnDevice({c.command}));
        ASSERT_EQ(run.exitStatus, 0) << c.command << ": " << run.err;
        for (const auto& text : c.expected) {
            EXPECT_NE(run.out.find(text), std::string::npos) << c.command << ": " << run.out;
        }
    }
}

TEST_F(CliTest, EthernetGetPrintsOrWritesTheRecord)
{
    // Taken from the simulator before either run, as the one reference for both forms: hex text
    // with a newline on standard output, and the bare bytes with --out.
    const Bytes record = ToBytes(printer.Engine().CurrentNetworkConfiguration());
    const CliRun hex = RunTp7xx(OnDevice({"ethernet", "get"}));
    ASSERT_EQ(hex.exitStatus, 0) << hex.err;
    EXPECT_EQ(hex.out, Hex(record) + "\n");

    // The path is only put together here, not written with TempFile, because writing the file is
    // the program's part.
    const std::string path = testing::TempDir() + "tp7xx-cli-ethernet-out";
    const CliRun file = RunTp7xx(OnDevice({"ethernet", "get", "--out", path}));
    ASSERT_EQ(file.exitStatus, 0) << file.err;
    EXPECT_EQ(ReadFile(path), record);
}

TEST_F(CliTest, DensityReachesThePrinter)
{
    const CliRun run = RunTp7xx(OnDevice({"density", "7"}));
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    // Polled rather than checked once, because the run can return before the simulator has taken
    // in the value.
    EXPECT_TRUE(Eventually([&] { return printer.Engine().Density() == 7; }));
}

// Files of whole 64-byte packets go out with the framing byte behind their last chunk; the
// progress counts the file's chunks all the same, never the framing byte.
TEST_F(CliTest, PrintOverUsbEndsWithOneProgressLineForTheWholeFile)
{
    struct Case {
        std::size_t size;
        const char* line;
    };
    // The counts fit chunks of 4096 bytes: 10000 is 4096 + 4096 + 1808, 8256 is 4096 + 4096 + 64,
    // and 8192 is exactly two. 10000 is not a multiple of 64, while 8256 (129 * 64) and 8192 (128
    // * 64) are, so the last two cases bring in the framing byte. If it were counted, 8192 would
    // no longer read "chunk 2 of 2".
    const Case cases[] = {
        {10000, "progress: chunk 3 of 3, 10000 of 10000 bytes\n"},
        {8256, "progress: chunk 3 of 3, 8256 of 8256 bytes\n"},
        {8192, "progress: chunk 2 of 2, 8192 of 8192 bytes\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // All three sizes go to the same simulator. Without clearing, the jobs of earlier rounds
        // would still be in its log and the comparison with a single job below would fail.
        printer.Engine().ClearLog();
        const Bytes data = Sequence(c.size);
        const CliRun run = RunTp7xx(OnDevice({"print", TempFile("print", data)}));
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        // Compares all of standard error, so intermediate progress lines or any other message
        // there fail the test too.
        EXPECT_EQ(run.err, c.line);
        // A list of one element states two things: there was one job, and it holds the file's
        // bytes and nothing more, so the framing byte must not show up as print data.
        EXPECT_TRUE(
            Eventually([&] { return printer.Engine().PrintData() == std::vector<Bytes>{data}; }));
    }
}

TEST_F(CliTest, PrintOverTcpSendsTheData)
{
    // 300 bytes run past the wrap of Sequence at 256, so every byte value occurs at least once.
    const Bytes data = Sequence(300);
    const CliRun run = RunTp7xx(OnHost({"print", TempFile("print-tcp", data)}));
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_TRUE(
        Eventually([&] { return printer.Engine().PrintData() == std::vector<Bytes>{data}; }));
}

TEST_F(CliTest, FirmwareUpdateSendsOneBlockWithItsValue)
{
    // 5000 bytes make two chunks, 4096 + 904, yet must reach the printer as one firmware block.
    // The value is given in hex to cover that notation (0x102 is 258), and --delay 0 removes the
    // pause between the block's header and its data.
    const Bytes data = Sequence(5000);
    const CliRun run = RunTp7xx(OnDevice(
        {"firmware-update", TempFile("firmware", data), "--value", "0x102", "--delay", "0"}));
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.err, "progress: chunk 2 of 2, 5000 of 5000 bytes\n");
    // Waits for the data to be complete, not just for the block to appear, since the header
    // arrives first. It has to be an ASSERT: blocks[0] is read below and must exist.
    ASSERT_TRUE(Eventually([&] {
        const auto blocks = printer.Engine().FirmwareBlocks();
        return blocks.size() == 1 && blocks[0].data.size() == data.size();
    }));
    const auto blocks = printer.Engine().FirmwareBlocks();
    EXPECT_EQ(blocks[0].value, 0x102u);
    EXPECT_EQ(blocks[0].declaredLength, 5000u);
    EXPECT_EQ(blocks[0].data, data);
}

// Each of these must stop with exit status 2 before a byte is sent.
TEST_F(CliTest, BadInputIsRefusedBeforeAnythingIsSent)
{
    const std::string device = printer.DevicePath();
    const std::string missing = testing::TempDir() + "tp7xx-cli-no-such-file";
    const std::string shortRecord = TempFile("record60", Bytes(60, 1));
    const std::string empty = TempFile("empty", {});
    const std::string data = TempFile("data", Bytes(10, 1));
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    const Case cases[] = {
        {{}, "A subcommand is required"},
        {{"reboot"}, "unknown subcommand 'reboot'"},
        {{"--verbose", "reboot", "now"}, "unknown subcommand 'reboot'"},
        {{"density", "--device", device, "dark"}, "is not a number"},
        {{"density", "--device", device, "256"}, "out of range"},
        {{"density", "--device", device, "-1"}, "density -1 is out of range"},
        {{"density", "--device", device, "0x100"}, "out of range"},
        {{"print", "--device", device, testing::TempDir()}, "is a folder"},
        {{"density", "--device", device}, "expected N"},
        {{"print", "--device", device, missing}, "cannot be read"},
        {{"print", "--device", device, empty}, "is empty"},
        {{"ethernet", "set", "--device", device, shortRecord}, "holds 60 bytes"},
        {{"ethernet", "set", "QUEUE", missing}, "cannot be read"},
        {{"firmware-update", "--device", device, data, "--value", "ten"}, "is not a number"},
        {{"firmware-update", "--device", device, data, "--value", "4294967296"}, "out of range"},
        {{"firmware-update", "--device", device, data, "--pbb", "--delay", "5"}, "excludes"},
        {{"firmware", "--host", "127.0.0.1"}, "--host"},
        {{"status", "--host", "127.0.0.1", "--device", device}, "either --host or --device"},
        {{"status", "--device", device, "--network"}, "--network"},
        {{"status", "--raw", "--json", "--device", device}, "exclude each other"},
        {{"status", "--host", "[::1"}, "no closing"},
        {{"status", "--host", "127.0.0.1:0"}, "1 to 65535"},
        {{"status", "--host", "127.0.0.1:70000"}, "1 to 65535"},
        {{"status", "--host", "a b"}, "no printer address"},
        {{"print", "--host", "", data}, "--host is empty"},
        {{"status", "--device", ""}, "--device is empty"},
        {{"doctor", "--host", "host/path"}, "no printer address"},
        {{"watch"}, "one or more printers"},
        {{"watch", "--host", "x:0"}, "1 to 65535"},
        {{"watch", "--device", device, "--interval", "-5"}, "out of range"},
        {{"watch", "--device", device, "--interval", "99"}, "out of range"},
        {{"watch", "--targets", "/nonexistent/tp7xx-targets"}, "tp7xx-targets"},
        {{"firmware-update", "--device", device, data, data, "--value", "1", "--value", "2",
          "--value", "3"},
         "once per FILE"},
        {{"ethernet", "get", "--device", device, "--out", testing::TempDir()}, "is a directory"},
        {{"status"}, "expected QUEUE"},
        {{"status", "A", "B"}, "expected QUEUE"},
    };
    for (const auto& c : cases) {
        const CliRun run = RunTp7xx(c.arguments);
        EXPECT_EQ(run.exitStatus, 2) << c.message;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    EXPECT_TRUE(printer.Engine().WireLog().empty());
}

TEST_F(CliTest, EverySubcommandHasHelp)
{
    // The command list is kept by hand, so a new subcommand needs its own entry here. The ethernet
    // group is asked for its own help as well as for that of get and set.
    const std::vector<std::vector<std::string>> commands = {{"--help"},
                                                            {"list", "--help"},
                                                            {"status", "--help"},
                                                            {"ethernet", "--help"},
                                                            {"ethernet", "get", "--help"},
                                                            {"ethernet", "set", "--help"},
                                                            {"firmware", "--help"},
                                                            {"pbb", "--help"},
                                                            {"nfc", "--help"},
                                                            {"density", "--help"},
                                                            {"print", "--help"},
                                                            {"firmware-update", "--help"},
                                                            {"doctor", "--help"},
                                                            {"watch", "--help"}};
    for (const auto& arguments : commands) {
        const CliRun run = RunTp7xx(arguments);
        EXPECT_EQ(run.exitStatus, 0) << arguments.front();
        // Help that was asked for belongs on standard output with status 0, unlike usage errors,
        // which go to standard error with status 2.
        EXPECT_NE(run.out.find("Usage"), std::string::npos) << run.out;
    }
}

// The error line names the operation, the printer and the reason in words; the library's class
// names stay in its log, which --verbose shows.
TEST_F(CliTest, NoResultNamesTheOperationThePrinterAndTheReason)
{
    const std::string absent = testing::TempDir() + "tp7xx-cli-no-device";
    struct Case {
        std::vector<std::string> arguments;
        std::string line;
    };
    const Case cases[] = {
        {{"status", "--host", SilentAddress()},
         "tp7xx: status on host " + SilentAddress() + ": cannot connect: "},
        {{"firmware", "--device", absent},
         "tp7xx: firmware on device " + absent + ": cannot connect: "},
    };
    for (const auto& c : cases) {
        const CliRun run = RunTp7xx(c.arguments);
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.err.rfind(c.line, 0), 0u) << run.err;
        EXPECT_EQ(CountLines(run.err, "tp7xx: try: "), 1u) << run.err;
        EXPECT_EQ(run.err.find("Exception"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("::"), std::string::npos) << run.err;
    }
}

TEST_F(CliTest, AQueueWithoutPrinterGivesNoResult)
{
    // The vector type is spelled out because a range-for cannot deduce a type from nested braces.
    // The cases cover the plain and the --network form of status and two other subcommands that
    // take a queue, all of which must name the queue they were given.
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"status", "tp7xx-cli-test-no-such-queue"},
             {"status", "tp7xx-cli-test-no-such-queue", "--network"},
             {"ethernet", "get", "tp7xx-cli-test-no-such-queue"},
             {"firmware", "tp7xx-cli-test-no-such-queue"}}) {
        const CliRun run = RunTp7xx(arguments);
        EXPECT_EQ(run.exitStatus, 1) << arguments.front();
        EXPECT_NE(run.err.find("tp7xx-cli-test-no-such-queue"), std::string::npos) << run.err;
    }
}

// -1 has one of several reasons; the one that holds is said.
TEST_F(CliTest, EthernetSetForAQueueWithoutPrinterSaysWhy)
{
    // A record of the right length, so the file check passes and the run gets as far as the queue.
    // With 60 bytes it would already stop with status 2.
    const std::string record = TempFile("record61", Bytes(61, 1));
    const CliRun run = RunTp7xx({"ethernet", "set", "tp7xx-cli-test-no-such-queue", record});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.err.find("knows no print queue 'tp7xx-cli-test-no-such-queue'"),
              std::string::npos)
        << run.err;
    // The advice names the command that helps in this very case, so it has to change along with
    // the reason above it.
    EXPECT_NE(run.err.find("tp7xx: try: 'tp7xx list --all' shows the print queues"),
              std::string::npos)
        << run.err;
}

TEST_F(CliTest, ListSucceedsWithOrWithoutPrinters)
{
    // The machine running the tests may have printers or none. Both count as success, and standard
    // output must say something either way.
    const CliRun run = RunTp7xx({"list"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_FALSE(run.out.empty());
}

TEST_F(CliTest, VerboseEchoesTheLibrarysLogLinesWithTheirLevel)
{
    const CliRun run = RunTp7xx({"--verbose", "status", "--host", SilentAddress()});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.err.find("[error] "), std::string::npos) << run.err;
    const CliRun after = RunTp7xx({"status", "--host", SilentAddress(), "--verbose"});
    EXPECT_NE(after.err.find("[error] "), std::string::npos) << after.err;
    const CliRun quiet = RunTp7xx({"status", "--host", SilentAddress()});
    EXPECT_EQ(quiet.err.find("[error] "), std::string::npos) << quiet.err;
}

} // namespace
