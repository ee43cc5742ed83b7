// The commands that name a print queue, under Wine: a real queue on a USB port whose printer
// data names the printer device of a USB printer in an in-memory device tree, and behind that
// printer's interface path the simulator's named pipe. The tool finds the printer the way the
// library does, by the queue name.
#include "fakes/tools/queue_printer_win32.h"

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
        // The reason, and what to try.
        EXPECT_EQ(CountLines(run.err, "tp7xx: "), 2u) << run.err;
        EXPECT_EQ(CountLines(run.err, "tp7xx: try: "), 1u) << run.err;
    }
}

TEST_F(CliQueueTest, DoctorWalksTheQueuesUsbRoute)
{
    const CliRun run = Run({"doctor", queueName, "--json"});
    ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
    std::vector<std::string> steps;
    const auto json = nlohmann::json::parse(run.out);
    for (const auto& step : json.at("steps")) {
        steps.push_back(step.at("step"));
    }
    EXPECT_EQ(steps, (std::vector<std::string>{"queue", "route", "usb-device", "lock", "connect",
                                               "status-exchange", "readiness"}));
}

// A queue on a port the TCP/IP monitor has no address for: doctor stops at the port's address.
TEST_F(CliQueueTest, DoctorAndListAllNameAPortWithoutAddress)
{
    const tp7xx::test::ScopedPrintQueue network(tp7xx::test::UniqueQueueName(L"tp7xx cli network"),
                                                L"IP_tp7xx_cli_no_address");
    const std::string name = WideToUtf8(network.Name());
    const CliRun doctor = Run({"doctor", name, "--json"});
    EXPECT_EQ(doctor.exitStatus, 1);
    EXPECT_EQ(nlohmann::json::parse(doctor.out).at("failedStep"), "port-address") << doctor.out;

    const CliRun list = Run({"list", "--all", "--json"});
    ASSERT_EQ(list.exitStatus, 0) << list.err;
    bool sawUsb = false;
    bool sawNetwork = false;
    const auto json = nlohmann::json::parse(list.out);
    for (const auto& queue : json.at("queues")) {
        if (queue.at("queue") == queueName) {
            sawUsb = true;
            EXPECT_EQ(queue.at("route"), "usb");
            EXPECT_EQ(queue.at("devicePath"), WideToUtf8(server.DevicePath()));
            EXPECT_TRUE(queue.at("answers").get<bool>());
        }
        if (queue.at("queue") == name) {
            sawNetwork = true;
            EXPECT_EQ(queue.at("route"), "network");
            EXPECT_FALSE(queue.at("answers").get<bool>());
        }
    }
    EXPECT_TRUE(sawUsb && sawNetwork) << list.out;
}

} // namespace
