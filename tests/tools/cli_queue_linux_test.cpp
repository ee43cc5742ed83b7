// The commands that name a print queue, on Linux: real CUPS queues of the tests' own scheduler
// whose device URIs lead to the simulator or name a USB printer of a recorded device tree. The
// tool finds the printer the way the library does.
#include "fakes/private_cupsd.h"
#include "fakes/usb_printer_tree.h"
#include "fakes/tools/run_cli.h"
#include "fakes/tools/simulated_printer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using tp7xx::test::CliRun;
using tp7xx::test::Hex;
using tp7xx::test::RunTp7xx;
using tp7xx::test::ScopedCupsQueue;
using tp7xx::test::SimulatedPrinter;

std::vector<std::string> Steps(const nlohmann::json& doctor)
{
    std::vector<std::string> steps;
    for (const auto& step : doctor.at("steps")) {
        steps.push_back(step.at("step"));
    }
    return steps;
}

class CliQueueLinuxTest : public testing::Test {
protected:
    CliQueueLinuxTest()
        : printer(SimulatedPrinter::LoopbackAddress(3), "cli-queue"),
          queue("tp7xx-cli-network", "socket://" + printer.Host() + ":9100")
    {
    }

    SimulatedPrinter printer;
    ScopedCupsQueue queue;
};

TEST_F(CliQueueLinuxTest, StatusByQueueNameIsThePrintersRecord)
{
    const CliRun run = RunTp7xx({"status", queue.Name(), "--network", "--json"});
    ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
    EXPECT_EQ(nlohmann::json::parse(run.out).at("raw"), Hex(printer.Engine().State().status));
}

TEST_F(CliQueueLinuxTest, DoctorWalksTheNetworkRouteOfAWorkingQueue)
{
    const CliRun run = RunTp7xx({"doctor", queue.Name(), "--json"});
    ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
    const auto json = nlohmann::json::parse(run.out);
    const std::vector<std::string> steps = Steps(json);
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.front(), "queue");
    EXPECT_EQ(steps.back(), "readiness");
    EXPECT_NE(std::find(steps.begin(), steps.end(), "port-address"), steps.end()) << run.out;
}

// The library speaks only to port 9100: a queue on another port has no address for it, and one
// CUPS does not know stops at the first step.
TEST_F(CliQueueLinuxTest, DoctorNamesTheStepThatFails)
{
    const ScopedCupsQueue otherPort("tp7xx-cli-other-port", "socket://" + printer.Host() + ":9200");
    struct Case {
        std::string queue;
        const char* failedStep;
    };
    const Case cases[] = {{"tp7xx-cli-no-such-queue", "queue"}, {otherPort.Name(), "port-address"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.queue);
        const CliRun run = RunTp7xx({"doctor", c.queue, "--json"});
        EXPECT_EQ(run.exitStatus, 1) << run.out;
        EXPECT_EQ(nlohmann::json::parse(run.out).at("failedStep"), c.failedStep) << run.out;
    }
}

TEST_F(CliQueueLinuxTest, ListAllShowsTheQueueItsRouteAndThatItAnswers)
{
    const CliRun run = RunTp7xx({"list", "--all", "--json"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    bool seen = false;
    const auto json = nlohmann::json::parse(run.out);
    for (const auto& entry : json.at("queues")) {
        if (entry.at("queue") == queue.Name()) {
            seen = true;
            EXPECT_EQ(entry.at("route"), "network") << entry;
            EXPECT_TRUE(entry.at("answers").get<bool>()) << entry;
        }
    }
    EXPECT_TRUE(seen) << run.out;
}

} // namespace

namespace {

// tp7xx list under udev: libudev sees the device tree of tests/fakes/usb_printers.umockdev
// (fakes/usb_printer_tree.h) when ctest runs this suite as tools_udev.
class CliUdevTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!tp7xx::test::usb_tree::Loaded()) {
            GTEST_SKIP()
                << "needs the device tree of umockdev-run (ctest runs these as tools_udev)";
        }
    }
};

TEST_F(CliUdevTest, ListShowsTheSupportedPrintersWithTheQueueTheirSerialNames)
{
    const ScopedCupsQueue queue("tp7xx-cli-usb", "usb://QUOR/TagPress%20720?serial=TP720A0001");
    const CliRun run = RunTp7xx({"list", "--json"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    std::map<std::string, std::string> queueOfPath;
    const auto json = nlohmann::json::parse(run.out);
    for (const auto& printer : json.at("printers")) {
        queueOfPath[printer.at("devicePath")] = printer.at("queue");
    }
    // lp0 is served by the queue; lp2 and lp3 have none and carry the placeholder name; lp1
    // (another maker), lp4 (an unknown model) and the maker's non-printer device are not listed.
    const std::map<std::string, std::string> expected = {{"/dev/usb/lp0", queue.Name()},
                                                         {"/dev/usb/lp2", "QUOR TagPress 360"},
                                                         {"/dev/usb/lp3", "QUOR TagPress 360"}};
    EXPECT_EQ(queueOfPath, expected) << run.out;
}

} // namespace
