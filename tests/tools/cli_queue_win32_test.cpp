// The commands that name a print queue, under Wine: a real queue on a USB port whose printer
// data names the printer device of a USB printer in an in-memory device tree, and behind that
// printer's interface path the simulator's named pipe. The tool finds the printer the way the
// library does, by the queue name.
#include "tools/support/queue_printer_win32.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

namespace {

using quor::common::WideToUtf8;
using tp7xx::test::CliQueueTest;
using tp7xx::test::CliRun;
using tp7xx::test::CountLines;

TEST_F(CliQueueTest, ListShowsTheModelItsIdsPathAndQueue)
{
    const CliRun run = Run({"list"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_NE(run.out.find("model:          QUOR TagPress 720\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("vendor:product: 2E7A:0720\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("device path:    " + WideToUtf8(server.DevicePath()) + "\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("queue:          " + queueName + "\n"), std::string::npos) << run.out;
}

TEST_F(CliQueueTest, TheQueueNamesTheUsbPrinterForEveryCommand)
{
    const CliRun json = Run({"status", queueName, "--json"});
    ASSERT_EQ(json.exitStatus, 0) << json.err;
    EXPECT_EQ(nlohmann::json::parse(json.out).at("text11to21"), "TP720-0421");

    const CliRun firmware = Run({"firmware", queueName});
    ASSERT_EQ(firmware.exitStatus, 0) << firmware.err;
    EXPECT_NE(firmware.out.find("TP7xx-FW 1.04.2"), std::string::npos) << firmware.out;

    const CliRun ethernet = Run({"ethernet", "get", queueName});
    EXPECT_EQ(ethernet.exitStatus, 0) << ethernet.err;
    EXPECT_EQ(CountLines(ethernet.out, " "), 1u);

    const std::string path = testing::TempDir() + "tp7xx-cli-queue-print";
    std::ofstream(path, std::ios::binary) << std::string(10000, 'x');
    const CliRun print = Run({"print", queueName, path});
    ASSERT_EQ(print.exitStatus, 0) << print.err;
    EXPECT_EQ(print.err, "progress: chunk 3 of 3, 10000 of 10000 bytes\n");
}

TEST_F(CliQueueTest, OnlyTheExactQueueNameMatches)
{
    std::string otherCase = queueName;
    otherCase[0] = otherCase[0] == 't' ? 'T' : 't';
    for (const char* command : {"firmware", "status"}) {
        const CliRun run = Run({command, otherCase});
        EXPECT_EQ(run.exitStatus, 1) << command;
        EXPECT_EQ(CountLines(run.err, "tp7xx: "), 1u) << run.err;
    }
}

} // namespace
