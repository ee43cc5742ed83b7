// tp7xx watch on the fleet engine, in-process against simulated printers and in real time
// (short intervals): a line per change from the last known state, every printer at its
// interval whatever another does, a targets file with labels, the summary, and the end named
// for what ended it.
#include "tools/cli/interruption.h"
#include "fakes/test_addresses.h"
#include "fakes/tools/run_cli.h"
#include "fakes/tools/simulated_printer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;
using tp7xx::test::CliRun;
using tp7xx::test::Eventually;
using tp7xx::test::RunTp7xx;
using tp7xx::test::SimulatedPrinter;
using Json = nlohmann::json;

// Nothing listens there: connections are refused.
std::string RefusingAddress() { return tp7xx::test::TestAddress(103); }

std::vector<Json> JsonLines(const std::string& text)
{
    std::vector<Json> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(Json::parse(line));
    }
    return lines;
}

// The lines of a printer, without their time.
std::vector<std::string> LinesOf(const std::string& out, const std::string& printer)
{
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        const auto at = line.find("  " + printer + "  ");
        if (at != std::string::npos) {
            lines.push_back(line.substr(at + 2));
        }
    }
    return lines;
}

class WatchTest : public testing::Test {
protected:
    // Runs watch until `stop` has been called from another thread or it ends by itself.
    CliRun Watch(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> all{"watch"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return RunTp7xx(all, {nullptr, &interruption, nullptr});
    }

    tp7xx::cli::Interruption interruption;
};

TEST_F(WatchTest, ALineForEachChangeSaysWhatItWas)
{
    SimulatedPrinter printer(SimulatedPrinter::LoopbackAddress(19), "watch-change");
    std::thread change([&] {
        // Once the first polls of the host and the device have had their replies: an exchange
        // that has only begun may still be answered with the new state.
        EXPECT_TRUE(Eventually([&] { return printer.Engine().CompletedExchangeCount() >= 2; }));
        printer.Engine().SetPrintState(tp7xx::sim::PrintState::Printing);
    });
    const CliRun run = Watch({"--host", printer.Host(), "--device", printer.DevicePath(), "--host",
                              RefusingAddress(), "--count", "6", "--interval", "100"});
    change.join();
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    const std::string host = "host " + printer.Host();
    const std::string device = "device " + printer.DevicePath();
    for (const auto& name : {host, device}) {
        const auto lines = LinesOf(run.out, name);
        ASSERT_EQ(lines.size(), 2u) << run.out;
        EXPECT_EQ(lines[0], name + "  idle  (first poll)");
        EXPECT_EQ(lines[1], name + "  printing  (print state idle -> printing)");
    }
    const auto refused = LinesOf(run.out, std::string("host ") + RefusingAddress());
    ASSERT_EQ(refused.size(), 1u) << run.out;
    EXPECT_EQ(refused[0].rfind(
                  std::string("host ") + RefusingAddress() + "  no answer (cannot connect: ", 0),
              0u)
        << refused[0];
    EXPECT_NE(run.out.find("watch ended (count reached) after 18 polls of 3 printers, 6 without "
                           "a record\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("  6 x no answer (cannot connect: "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("  slowest from due time to result: "), std::string::npos) << run.out;
}

TEST_F(WatchTest, APrinterThatStopsAnsweringKeepsItsLastKnownState)
{
    SimulatedPrinter printer(SimulatedPrinter::LoopbackAddress(20), "watch-away");
    std::thread away([&] {
        EXPECT_TRUE(Eventually([&] { return printer.Engine().CompletedExchangeCount() >= 2; }));
        // It hangs up on every request from now on.
        tp7xx::sim::Faults hangUp;
        hangUp.closeAfterReplyBytes = 0;
        printer.Engine().SetFaults(hangUp);
    });
    const CliRun run =
        Watch({"--json", "--host", printer.Host(), "--count", "5", "--interval", "100"});
    away.join();
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    const auto lines = JsonLines(run.out);
    ASSERT_EQ(lines.size(), 3u) << run.out;
    EXPECT_EQ(lines[0].at("state"), "idle");
    EXPECT_TRUE(lines[0].at("changes").at(0).at("from").is_null());
    EXPECT_EQ(lines[1].at("state").get<std::string>().rfind("no answer (", 0), 0u);
    const Json& change = lines[1].at("changes").at(0);
    EXPECT_EQ(change.at("field"), "print state");
    EXPECT_EQ(change.at("from"), "idle");
    EXPECT_EQ(change.at("to"), lines[1].at("state"));
    EXPECT_EQ(lines[2].at("end"), "count reached");
    EXPECT_EQ(lines[2].at("polls"), 5);
    EXPECT_GE(lines[2].at("failures").get<int>(), 1);
}

TEST_F(WatchTest, ASilentPrinterInATargetsFileHoldsUpNoOther)
{
    SimulatedPrinter live(SimulatedPrinter::LoopbackAddress(21), "watch-live");
    SimulatedPrinter silent(SimulatedPrinter::LoopbackAddress(22), "watch-silent");
    tp7xx::sim::Faults never;
    never.neverAnswer = true;
    silent.Engine().SetFaults(never);
    const std::string path = testing::TempDir() + "tp7xx-watch-targets";
    {
        std::ofstream file(path, std::ios::trunc);
        file << "# the hall\n--host " << silent.Host() << "  site=north\n--host " << live.Host()
             << "  site=south line=2\n";
    }
    std::thread stop([&] {
        std::this_thread::sleep_for(1200ms);
        interruption.Request("SIGTERM");
    });
    const CliRun run = Watch({"--json", "--targets", path, "--interval", "100"});
    stop.join();
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    const auto lines = JsonLines(run.out);
    ASSERT_EQ(lines.size(), 2u) << run.out;
    // Named as the exporter names it: the address as written, and its route.
    EXPECT_EQ(lines[0].at("printer"), live.Host());
    EXPECT_EQ(lines[0].at("route"), "host");
    EXPECT_EQ(lines[0].at("labels"), Json({{"site", "south"}, {"line", "2"}}));
    const Json& end = lines[1];
    EXPECT_EQ(end.at("end"), "SIGTERM");
    EXPECT_EQ(end.at("printers"), 2);
    // About twelve in 1.2 s at 100 ms; the silent printer waits out its 10 s reply bound alone.
    EXPECT_GE(end.at("polls").get<int>(), 8) << end.dump();
    EXPECT_EQ(end.at("failures"), 0);
    EXPECT_GE(live.Engine().ExchangeCount(), 8u);
}

TEST_F(WatchTest, CtrlCEndsItWithASummary)
{
    SimulatedPrinter printer(SimulatedPrinter::LoopbackAddress(23), "watch-interrupt");
    std::thread stop([&] {
        EXPECT_TRUE(Eventually([&] { return printer.Engine().ExchangeCount() >= 1; }));
        interruption.Request();
    });
    const CliRun run = Watch({"--device", printer.DevicePath(), "--interval", "100"});
    stop.join();
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_NE(run.out.find("  watch ended (Ctrl-C) after "), std::string::npos) << run.out;
}

} // namespace
