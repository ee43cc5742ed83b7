// The tp7xx commands that wait for the protocol's own pauses: the confirmation of a written
// network configuration (2 s before each read-back), the readiness retry (3 s), and the reply
// bound (10 s) of a printer that never answers.
#include "fakes/tools/run_cli.h"
#include "fakes/tools/simulated_printer.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>

namespace {

using tp7xx::test::CliRun;
using tp7xx::test::CountLines;
using tp7xx::test::RunTp7xx;
using tp7xx::test::SimulatedPrinter;
using Bytes = std::vector<std::uint8_t>;

// Returns the path only once the stream has been destroyed, so the bytes are on disk before the
// command that takes the path starts. An earlier file of the same name is cut to nothing first, so
// two files needed at once must have different names.
std::string RecordFile(const std::string& name, const Bytes& bytes)
{
    const std::string path = testing::TempDir() + "tp7xx-cli-slow-" + name;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
}

// GoogleTest builds a new fixture for each test, so a delay, print state or fault set on the
// engine ends with the test that set it.
class CliSlowTest : public testing::Test {
protected:
    CliSlowTest() : printer(SimulatedPrinter::LoopbackAddress(1), "cli-slow") {}
    SimulatedPrinter printer;
};

TEST_F(CliSlowTest, EthernetSetShowsEachReadBackUntilOneAgrees)
{
    // The printer takes the record a little after the write: the first read-back still shows
    // the old one.
    printer.Engine().SetConfigurationDelayMs(3000);
    Bytes record(61, 0);
    // This byte has to differ from the 0x01 the simulator starts with: the first read-back is
    // expected to name byte 0 as the difference.
    record[0] = 0x02;
    record[1] = 10;
    const CliRun run = RunTp7xx(
        {"ethernet", "set", "--device", printer.DevicePath(), RecordFile("record", record)});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    // With 2 s before each read-back, the first comes about 2 s after the write and the second
    // about 4 s after it, on either side of the 3 s delay.
    EXPECT_NE(run.out.find("read-back 1 of 15: differs (byte 0 is 0x01, written 0x02)"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("read-back 2 of 15: agrees"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("result 0: written and confirmed"), std::string::npos) << run.out;
    const auto current = printer.Engine().CurrentNetworkConfiguration();
    EXPECT_EQ(Bytes(current.begin(), current.end()), record);
}

TEST_F(CliSlowTest, APrinterThatKeepsPrintingGetsNothing)
{
    // The state is never set back, so no retry of the three commands below can find the printer
    // idle.
    printer.Engine().SetPrintState(tp7xx::sim::PrintState::Printing);

    const CliRun set = RunTp7xx({"ethernet", "set", "--device", printer.DevicePath(),
                                 RecordFile("printing", Bytes(61, 3))});
    EXPECT_EQ(set.exitStatus, 1);
    EXPECT_NE(set.out.find("result 1: not written"), std::string::npos) << set.out;

    const CliRun firmware = RunTp7xx({"firmware", "--device", printer.DevicePath()});
    EXPECT_EQ(firmware.exitStatus, 1);
    EXPECT_EQ(CountLines(firmware.err, "still printing"), 1u) << firmware.err;

    const CliRun print =
        RunTp7xx({"print", "--device", printer.DevicePath(), RecordFile("print", Bytes(100, 7))});
    EXPECT_EQ(print.exitStatus, 1);
    EXPECT_NE(print.err.find("did not become idle"), std::string::npos) << print.err;
    // The exit status alone would not show this: none of the 100 bytes may have reached the
    // printer before the command gave up.
    EXPECT_TRUE(printer.Engine().PrintData().empty());
}

TEST_F(CliSlowTest, APbbFirmwareBlockWaitsItsSecondBetweenHeaderAndBlock)
{
    // 300 bytes make the pattern run past one byte's range: byte 255 is 0xFF and byte 256 is 0
    // again. A dropped or swapped byte changes the comparison at the end.
    Bytes block(300);
    for (std::size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<std::uint8_t>(i);
    }
    // 258 is 0x0102 and needs two unequal bytes, so a lost high byte (2) or a reversed order (513)
    // would show in the value received.
    const CliRun run = RunTp7xx({"firmware-update", "--device", printer.DevicePath(),
                                 RecordFile("pbb", block), "--pbb", "--value", "258"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_NE(run.out.find("sent a PBB firmware block of 300 bytes (value 258)"), std::string::npos)
        << run.out;
    // The block may still be arriving when the command has returned, so its size is polled as well
    // as its presence. The assertion also guards blocks[0] below.
    ASSERT_TRUE(tp7xx::test::Eventually([&] {
        const auto blocks = printer.Engine().FirmwareBlocks();
        return blocks.size() == 1 && blocks[0].data.size() == block.size();
    }));
    const auto blocks = printer.Engine().FirmwareBlocks();
    EXPECT_EQ(blocks[0].value, 258u);
    EXPECT_EQ(blocks[0].data, block);
}

// A printer that takes the connection and never answers: doctor names the status exchange,
// within the transport's bound.
TEST_F(CliSlowTest, DoctorNamesTheExchangeOfAPrinterThatNeverAnswers)
{
    // This is a copy; the fault takes effect only through SetState.
    auto state = printer.Engine().State();
    state.faults.neverAnswer = true;
    printer.Engine().SetState(state);
    const auto start = std::chrono::steady_clock::now();
    const CliRun run = RunTp7xx({"doctor", "--host", printer.Host(), "--json"});
    // A loose ceiling over the 10 s reply bound: it catches a hang without failing on a slow
    // machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(run.exitStatus, 1);
    const auto json = nlohmann::json::parse(run.out);
    EXPECT_EQ(json.at("failedStep"), "status-exchange") << run.out;
    EXPECT_NE(json.at("steps").back().at("why").get<std::string>().find("did not answer"),
              std::string::npos)
        << run.out;
}

} // namespace
