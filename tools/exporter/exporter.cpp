#include "tools/exporter/exporter.h"

#include "common/log.h"
#include "tools/cli/cli_errors.h"
#include "tools/cli/device_path.h"
#include "tools/cli/input_files.h"
#include "tools/cli/target_file.h"
#include "tools/exporter/descriptor_limit.h"
#include "tools/exporter/exporter_routes.h"
#include "tools/exporter/metrics_text.h"
#include "tools/exporter/pool_poller.h"
#include "tools/exporter/round_scheduler.h"
#include "tools/exporter/status_poll.h"
#include "tools/exporter/thread_error_log.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <optional>
#include <set>
#include <stdexcept>

namespace tp7xx::exporter {
namespace {

using cli::FleetTarget;
using cli::UsageError;

// Each poll holds a thread for as long as its printer takes (a silent one, the library's reply
// bound); the bound keeps threads and descriptors fixed however large the fleet.
constexpr std::size_t MaxPollThreads = 64;
// Below the HTTP server's threads, so that probes never take them all from the scrapes.
constexpr std::size_t MaxProbesAtOnce = 8;
constexpr std::uint64_t MinIntervalMs = 100;
constexpr std::uint64_t MaxIntervalMs = 86400000;

FleetTarget CommandLineTarget(cli::Target target)
{
    FleetTarget fleet;
    fleet.text = cli::TargetText(target);
    fleet.target = std::move(target);
    return fleet;
}

std::vector<FleetTarget> CommandLineTargets(const ExporterOptions& options)
{
    std::vector<FleetTarget> targets;
    for (const auto& queue : options.queues) {
        if (queue.empty()) {
            throw UsageError("QUEUE is empty");
        }
        targets.push_back(CommandLineTarget({queue, {}, {}}));
    }
    for (const auto& host : options.hosts) {
        cli::ParseHost(host);
        targets.push_back(CommandLineTarget({{}, host, {}}));
    }
    for (const auto& device : options.devices) {
        cli::CheckDevicePath(device);
        targets.push_back(CommandLineTarget({{}, {}, device}));
    }
    return targets;
}

std::string Where(const ExporterOptions& options, const FleetTarget& target)
{
    return target.line == 0 ? std::string("the command line")
                            : options.targetsFile + ":" + std::to_string(target.line);
}

std::vector<FleetTarget> Fleet(const ExporterOptions& options)
{
    std::vector<FleetTarget> fleet;
    if (!options.targetsFile.empty()) {
        fleet = cli::ReadTargetFile(options.targetsFile);
    }
    std::set<std::string> seen;
    for (const auto& target : fleet) {
        seen.insert(target.text);
        for (const auto& label : target.labels) {
            if (IsExporterLabel(label.first)) {
                throw UsageError(Where(options, target) + ": the label '" + label.first +
                                 "' is one the exporter sets itself (printer, state, reason, "
                                 "text); name it otherwise");
            }
        }
    }
    for (auto& target : CommandLineTargets(options)) {
        if (!seen.insert(target.text).second) {
            throw UsageError(target.text + " is named twice (the targets file and the command "
                                           "line, or the command line twice)");
        }
        fleet.push_back(std::move(target));
    }
    if (fleet.empty()) {
        throw UsageError("expected one or more printers: --targets FILE, QUEUE..., --host HOST, "
                         "--device PATH");
    }
    return fleet;
}

// The tool's own sink keeps one command's error lines and is not made for threads; while the
// exporter's threads run, its per-thread sink takes its place.
class SinkInPlaceOf {
public:
    SinkInPlaceOf(quor::common::ILogger& replaced, std::ostream* echo)
        : replaced(replaced), own(echo)
    {
        quor::common::Log::RemoveLogger(&replaced);
    }
    ~SinkInPlaceOf() { quor::common::Log::AddLogger(&replaced); }
    SinkInPlaceOf(const SinkInPlaceOf&) = delete;
    SinkInPlaceOf& operator=(const SinkInPlaceOf&) = delete;

private:
    quor::common::ILogger& replaced;
    ThreadErrorLog own;
};

void WaitForInterruption(cli::Context& context)
{
    std::optional<cli::ScopedInterruptHandler> handler;
    if (context.systemInterrupts) {
        handler.emplace(context.interruption);
        cli::ScopedInterruptHandler::SetWords(
            "\ntp7xx: Ctrl-C: stopping once the polls under way have ended (up to 10 s); press "
            "Ctrl-C again to stop at once\n",
            "\ntp7xx: exporter stopped at once\n");
    }
    while (context.clock.Wait(std::chrono::hours(1), context.interruption)) {
    }
}

} // namespace

CLI::App* AddExporterCommand(CLI::App& app, ExporterOptions& options)
{
    CLI::App* command = app.add_subcommand(
        "exporter",
        "serve the printers' status to Prometheus: /metrics from background polls every "
        "--interval, /probe?target=PRINTER for a configured printer, and a status page at /. "
        "Listens on 127.0.0.1:" +
            std::to_string(DefaultPort) + " unless --listen says otherwise; Ctrl-C ends it");
    command
        ->add_option("--targets", options.targetsFile,
                     "the printers, one a line as on the command line (QUEUE, --host "
                     "HOST[:PORT], --device PATH), optionally with name=value labels")
        ->type_name("FILE");
    command->add_option("QUEUE", options.queues, "print queues, besides the targets file")
        ->type_name("");
    command
        ->add_option("--host", options.hosts,
                     "a network printer: HOST, HOST:PORT, [IPv6] or "
                     "[IPv6]:PORT (repeatable)")
        ->type_name("HOST[:PORT]")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    command->add_option("--device", options.devices, "a USB print interface path (repeatable)")
        ->type_name("PATH")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    command->add_flag("--network", options.network, "reach the queues over their TCP/IP port");
    command
        ->add_option("--listen", options.listen,
                     "where to listen: HOST:PORT, [IPv6]:PORT, or :PORT for every address "
                     "(default 127.0.0.1:" +
                         std::to_string(DefaultPort) + ")")
        ->type_name("HOST:PORT");
    command
        ->add_option("--interval", options.intervalMs,
                     "ms between the starts of two polls of a printer (default 5000, at "
                     "least 100)")
        ->type_name("MS");
    return command;
}

int RunExporter(cli::Context& context, const ExporterOptions& options)
{
    std::vector<FleetTarget> fleet = Fleet(options);
    const std::chrono::milliseconds interval(
        cli::ParseNumber(options.intervalMs, "--interval", MinIntervalMs, MaxIntervalMs));
    const ListenAddress listen =
        options.listen.empty() ? ListenAddress{} : ParseListenAddress(options.listen);

    const std::string limit = RaiseDescriptorLimit();
    if (options.verbose && !limit.empty()) {
        context.err << "[info] tp7xx exporter: " << limit << '\n' << std::flush;
    }
    const SinkInPlaceOf sink(context.log, options.verbose ? &context.err : nullptr);
    const std::size_t printers = fleet.size();
    FleetState state(std::move(fleet));
    const bool network = options.network;
    const PollFunction poll = [&context, network](const cli::Target& target) {
        return PollStatus(context, target, network);
    };
    PoolPoller poller(std::min(printers, MaxPollThreads), poll);
    ExporterRoutes routes(state, poll, MaxProbesAtOnce, interval);
    HttpServer server([&routes](const HttpRequest& request) { return routes.Handle(request); });
    try {
        server.Start(listen);
    } catch (const std::runtime_error& error) {
        throw cli::NoResult(error.what());
    }
    ListenAddress actual = listen;
    actual.port = server.Port();
    context.out << "tp7xx exporter: " << printers << " printers, each polled every "
                << interval.count() << " ms; listening on http://" << actual.Text()
                << "/ (/metrics, /probe?target=PRINTER, /)\n"
                << std::flush;
    RoundScheduler scheduler(state, poller, interval);
    WaitForInterruption(context);
    scheduler.Stop();
    server.Stop();
    const FleetSnapshot last = state.Snapshot();
    context.out << "tp7xx exporter: stopped after " << last.rounds.rounds << " rounds\n"
                << std::flush;
    return cli::ExitSuccess;
}

} // namespace tp7xx::exporter
