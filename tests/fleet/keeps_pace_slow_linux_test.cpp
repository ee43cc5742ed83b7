// Nothing slow holds up anything else: 16 queues on a CUPS scheduler that accepts and never
// answers (CUPS_SERVER), 8 USB printers that never answer (pseudo-terminals of simulators that
// take requests and send nothing), a live USB printer and a live network printer, watched for
// 40 s at 2 s. Each live printer gets at least 18 of its 20 due polls, counted where the polls
// arrive (the simulators' wire logs) and where they are reported, and the failures name the
// scheduler and the devices. The same on the four surfaces over the engine at once, each with
// printers of its own: Fleet::Run, `tp7xx watch` and `tp7xx exporter` as processes, and the C
// API's rounds.
#include "tests/fleet/fleet_fixture.h"

#include "native/export/tp7xx.h"
#include "tests/fakes/fake_cups_scheduler.h"
#include "tests/fakes/http_client.h"
#include "tests/fakes/private_cupsd.h"
#include "tests/fakes/shell_command.h"

#include <nlohmann/json.hpp>

#include <signal.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace tp7xx::test {
namespace {

using namespace std::chrono_literals;
using quor::common::WideToUtf8;
using quor::fleet::Clock;
using quor::fleet::PollResult;
using quor::fleet::ResultCode;
using quor::fleet::TargetId;

constexpr auto Interval = 2s;
constexpr auto Watched = 40s;
constexpr std::size_t DuePolls = 20;
constexpr std::size_t LeastPolls = 18;
constexpr int Queues = 16;
constexpr int SilentDevices = 8;

std::wstring QueueName(int i) { return L"TP7xx-Unanswered-" + std::to_wstring(i); }

// One surface's printers: the live network printer on 127.0.4.N, the live USB printer and the
// silent ones on pseudo-terminals of their own.
class Printers {
public:
    explicit Printers(int address) : network(address)
    {
        liveUsb = ServeOverUsbStandIn(liveUsbEngine, L"");
        sim::Faults never;
        never.neverAnswer = true;
        for (auto& engine : silentEngines) {
            engine.SetFaults(never);
            silent.push_back(ServeOverUsbStandIn(engine, L""));
        }
    }

    // Status requests that reached each live printer.
    std::size_t NetworkPolls() const { return Requests(network.engine); }
    std::size_t UsbPolls() const { return Requests(liveUsbEngine); }

    FleetPrinter network;
    sim::Engine liveUsbEngine;
    std::unique_ptr<SimChannel> liveUsb;
    std::array<sim::Engine, SilentDevices> silentEngines;
    std::vector<std::unique_ptr<SimChannel>> silent;

private:
    static std::size_t Requests(const sim::Engine& engine)
    {
        return engine.WireLog().size() / 3; // 1B 41 00 each
    }
};

// Each printer's failures, by its name (the queue's name, the device's path) as the surface
// gave them.
using FailuresByPrinter = std::map<std::string, std::vector<std::string>>;

// Every queue failed for the scheduler's sake and says which scheduler; every silent device
// failed for its own silence, at least once (a round's time limit may end the others first).
void ExpectNamed(const FailuresByPrinter& failures, const std::string& scheduler,
                 const Printers& printers)
{
    for (int i = 0; i < Queues; ++i) {
        const std::string queue = WideToUtf8(QueueName(i));
        ASSERT_EQ(1u, failures.count(queue)) << queue << " never failed";
        const auto& words = failures.at(queue);
        EXPECT_TRUE(std::any_of(
            words.begin(), words.end(),
            [&](const std::string& text) { return text.find(scheduler) != std::string::npos; }))
            << queue << ": " << words.front();
    }
    for (const auto& device : printers.silent) {
        const std::string path = WideToUtf8(device->Target());
        ASSERT_EQ(1u, failures.count(path)) << path << " never failed";
        const auto& words = failures.at(path);
        EXPECT_TRUE(std::any_of(words.begin(), words.end(),
                                [](const std::string& text) {
                                    return text.find("did not answer") != std::string::npos;
                                }))
            << path << ": " << words.front();
    }
}

void ExpectLive(const char* surface, std::size_t networkPolls, std::size_t usbPolls)
{
    SCOPED_TRACE(surface);
    std::printf("%s: the network printer %zu, the live USB printer %zu of %zu due polls\n", surface,
                networkPolls, usbPolls, DuePolls);
    EXPECT_GE(networkPolls, LeastPolls) << "the network printer, of " << DuePolls << " due";
    EXPECT_GE(usbPolls, LeastPolls) << "the live USB printer, of " << DuePolls << " due";
}

// Fleet::Run, at the printers' interval.
void WatchOnTheEngine(const Printers& printers, const std::string& scheduler)
{
    quor::fleet::Fleet fleet;
    std::map<TargetId, std::string> names;
    for (int i = 0; i < Queues; ++i) {
        auto target = QueueTarget(QueueName(i));
        target.interval = Interval;
        names[fleet.Add(target)] = WideToUtf8(QueueName(i));
    }
    for (const auto& device : printers.silent) {
        auto target = DeviceTarget(device->Target());
        target.interval = Interval;
        names[fleet.Add(target)] = WideToUtf8(device->Target());
    }
    auto usb = DeviceTarget(printers.liveUsb->Target());
    usb.interval = Interval;
    const TargetId usbId = fleet.Add(usb);
    const TargetId networkId = fleet.Add(HostTarget(printers.network.address, 2000));

    std::map<TargetId, std::size_t> ok;
    FailuresByPrinter failures;
    std::thread stopper([&] {
        std::this_thread::sleep_for(Watched);
        fleet.Stop();
    });
    fleet.Run([&](const PollResult& result) {
        if (result.Ok()) {
            ++ok[result.target];
            return;
        }
        // A run has no time limit of its own: each failure is the printer's, or its spooler's.
        const auto name = names.find(result.target);
        ASSERT_NE(names.end(), name) << result.failure.message;
        failures[name->second].push_back(result.failure.message);
        const bool queue = name->second.rfind("TP7xx-", 0) == 0;
        EXPECT_EQ(queue ? ResultCode::SpoolerUnavailable : ResultCode::Timeout, result.failure.code)
            << name->second << ": " << result.failure.message;
    });
    stopper.join();
    ExpectLive("engine, reported", ok[networkId], ok[usbId]);
    ExpectLive("engine, at the printers", printers.NetworkPolls(), printers.UsbPolls());
    ExpectNamed(failures, scheduler, printers);
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// `tp7xx watch` as a user runs it.
void WatchWithTheTool(const Printers& printers, const std::string& scheduler)
{
    std::string command = Quoted(TP7XX_PROGRAM) + " watch";
    for (int i = 0; i < Queues; ++i) {
        command += " " + Quoted(WideToUtf8(QueueName(i)));
    }
    for (const auto& device : printers.silent) {
        command += " --device " + Quoted(WideToUtf8(device->Target()));
    }
    command += " --device " + Quoted(WideToUtf8(printers.liveUsb->Target())) + " --host " +
               printers.network.address + " --interval 2000 --duration 40 --json 2>/dev/null";
    const ShellRun run = RunShell(command);
    EXPECT_EQ(0, run.exitStatus) << run.out;
    // A line for each change of a printer's state, which names the printer and its reason.
    FailuresByPrinter failures;
    bool ended = false;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        const auto json = nlohmann::json::parse(line);
        if (json.contains("end")) {
            EXPECT_EQ("duration reached", json.at("end"));
            ended = true;
        } else if (json.contains("reason")) {
            failures[json.at("printer").get<std::string>()].push_back(json.at("reason"));
        }
    }
    EXPECT_TRUE(ended) << run.out;
    ExpectLive("watch, at the printers", printers.NetworkPolls(), printers.UsbPolls());
    ExpectNamed(failures, scheduler, printers);
}

// The sample of `family` for the printer `name` ("tp7xx_polls_total{printer="NAME",...} 20"), as
// a number; -1 when there is none.
double SampleOf(const std::string& metrics, const std::string& family, const std::string& name)
{
    const std::string start = family + "{printer=\"" + name + "\"";
    std::istringstream lines(metrics);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(start, 0) == 0) {
            return std::stod(line.substr(line.rfind(' ') + 1));
        }
    }
    return -1;
}

// The status page's row of the printer `name`: its cells, the reason of its last poll among them.
std::string PageRowOf(const std::string& page, const std::string& name)
{
    const auto cell = page.find("<td>" + name + "</td>");
    if (cell == std::string::npos) {
        return {};
    }
    return page.substr(cell, page.find("</tr>", cell) - cell);
}

// `tp7xx exporter` as a process, as a user runs it: after 40 s its /metrics give each printer's
// polls and its status page each printer's reason; then it is stopped as Ctrl-C stops it.
void WatchWithTheExporter(const Printers& printers, const std::string& scheduler)
{
    const std::string address = FleetAddress(125);
    constexpr int Port = 9709;
    const std::string pidFile = ::testing::TempDir() + "keeps_pace_exporter.pid";
    std::vector<std::string> names;
    std::string command = "echo $$ > " + Quoted(pidFile) + "; exec " + Quoted(TP7XX_PROGRAM) +
                          " exporter --listen " + address + ":" + std::to_string(Port) +
                          " --interval 2000";
    for (int i = 0; i < Queues; ++i) {
        command += " " + Quoted(WideToUtf8(QueueName(i)));
        names.push_back(WideToUtf8(QueueName(i)));
    }
    for (const auto& device : printers.silent) {
        command += " --device " + Quoted(WideToUtf8(device->Target()));
        names.push_back(WideToUtf8(device->Target()));
    }
    const std::string usb = WideToUtf8(printers.liveUsb->Target());
    command += " --device " + Quoted(usb) + " --host " + printers.network.address + " 2>/dev/null";
    ShellRun run;
    std::thread exporter([&] { run = RunShell(command); });
    const HttpClient client(address, Port);
    const Clock::time_point start = Clock::now();
    while (!client.Get("/metrics") && Clock::now() < start + 10s) {
        std::this_thread::sleep_for(50ms);
    }
    std::this_thread::sleep_until(start + Watched);
    const auto metrics = client.Get("/metrics");
    const auto page = client.Get("/");
    pid_t pid = 0;
    std::ifstream(pidFile) >> pid;
    if (pid > 0) {
        kill(pid, SIGINT);
    }
    exporter.join();
    EXPECT_EQ(0, run.exitStatus) << run.out;
    ASSERT_TRUE(metrics && page) << "the exporter did not answer at " << address << ":" << Port
                                 << "; it said: " << run.out;
    const double networkPolls =
        SampleOf(metrics->body, "tp7xx_polls_total", printers.network.address);
    const double usbPolls = SampleOf(metrics->body, "tp7xx_polls_total", usb);
    ASSERT_GE(networkPolls, 0) << metrics->body;
    ASSERT_GE(usbPolls, 0) << metrics->body;
    EXPECT_EQ(1, SampleOf(metrics->body, "tp7xx_up", printers.network.address));
    EXPECT_EQ(1, SampleOf(metrics->body, "tp7xx_up", usb));
    ExpectLive("exporter, reported", static_cast<std::size_t>(networkPolls),
               static_cast<std::size_t>(usbPolls));
    ExpectLive("exporter, at the printers", printers.NetworkPolls(), printers.UsbPolls());
    // The page gives each printer's last reason, which names the scheduler or the device's
    // silence as watch's lines and the C API's messages do.
    FailuresByPrinter failures;
    for (const std::string& name : names) {
        const std::string row = PageRowOf(page->body, name);
        if (!row.empty()) {
            failures[name].push_back(row);
        }
    }
    ExpectNamed(failures, scheduler, printers);
}

struct CRound {
    std::map<std::uint64_t, std::string> names;
    std::map<std::uint64_t, std::size_t> ok;
    FailuresByPrinter failures;
};

// The C API's rounds, one every 2 s, each at most 1.9 s.
void WatchThroughTheCApi(const Printers& printers, const std::string& scheduler)
{
    tp7xx_fleet* fleet = nullptr;
    ASSERT_EQ(TP7XX_OK, tp7xx_fleet_create(0, &fleet));
    CRound seen;
    std::uint64_t id = 0;
    for (int i = 0; i < Queues; ++i) {
        const std::string name = WideToUtf8(QueueName(i));
        ASSERT_EQ(TP7XX_OK, tp7xx_fleet_add_queue(fleet, name.c_str(), &id));
        seen.names[id] = name;
    }
    for (const auto& device : printers.silent) {
        const std::string path = WideToUtf8(device->Target());
        ASSERT_EQ(TP7XX_OK, tp7xx_fleet_add_device(fleet, path.c_str(), &id));
        seen.names[id] = path;
    }
    std::uint64_t usbId = 0;
    std::uint64_t networkId = 0;
    ASSERT_EQ(TP7XX_OK, tp7xx_fleet_add_device(
                            fleet, WideToUtf8(printers.liveUsb->Target()).c_str(), &usbId));
    ASSERT_EQ(TP7XX_OK, tp7xx_fleet_add_host(fleet, printers.network.address.c_str(), &networkId));
    const Clock::time_point start = Clock::now();
    for (std::size_t round = 0; round < DuePolls; ++round) {
        std::this_thread::sleep_until(start + Interval * round);
        EXPECT_EQ(TP7XX_OK,
                  tp7xx_fleet_poll(
                      fleet, 1900,
                      [](void* context, const tp7xx_fleet_result* result) {
                          auto& into = *static_cast<CRound*>(context);
                          if (result->result == TP7XX_OK) {
                              ++into.ok[result->printer];
                          } else {
                              into.failures[into.names[result->printer]].push_back(result->message);
                          }
                      },
                      &seen));
    }
    tp7xx_fleet_destroy(fleet);
    ExpectLive("C API, reported", seen.ok[networkId], seen.ok[usbId]);
    ExpectLive("C API, at the printers", printers.NetworkPolls(), printers.UsbPolls());
    ExpectNamed(seen.failures, scheduler, printers);
}

TEST(KeepsPace, SilentSpoolerAndDevicesHoldUpNoLivePrinter)
{
    FakeCupsScheduler silentScheduler(FakeCupsScheduler::Silent());
    const ScopedEnvironmentVariable server("CUPS_SERVER", silentScheduler.SocketPath());
    const std::string scheduler = silentScheduler.SocketPath();
    const Printers engine(120);
    const Printers tool(121);
    const Printers capi(122);
    const Printers exporter(124);

    std::thread onEngine([&] { WatchOnTheEngine(engine, scheduler); });
    std::thread onTool([&] { WatchWithTheTool(tool, scheduler); });
    std::thread onExporter([&] { WatchWithTheExporter(exporter, scheduler); });
    WatchThroughTheCApi(capi, scheduler);
    onEngine.join();
    onTool.join();
    onExporter.join();
}

} // namespace
} // namespace tp7xx::test
