#include "tools/exporter/exporter.h"

#include "tools/cli/cli_errors.h"
#include "tools/cli/input_files.h"
#include "tools/cli/target_file.h"
#include "tools/exporter/exporter_routes.h"
#include "tools/exporter/fleet_poller.h"
#include "tools/cli/log_echo.h"
#include "tools/exporter/metrics_text.h"
#include "tools/exporter/prober.h"

#include <CLI/CLI.hpp>

#include <optional>
#include <set>
#include <stdexcept>

namespace tp7xx::exporter {
namespace {

using cli::FleetTarget;
using cli::UsageError;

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

// Until Ctrl-C (or SIGTERM), or until polling has ended by itself.
void WaitForInterruption(cli::Context& context, const FleetPoller& poller)
{
    std::optional<cli::ScopedInterruptHandler> handler;
    if (context.systemInterrupts) {
        handler.emplace(context.interruption);
        cli::ScopedInterruptHandler::SetWords(
            "\ntp7xx: Ctrl-C: stopping (a USB poll under way ends within its own bounds); press "
            "Ctrl-C again to stop at once\n",
            "\ntp7xx: exporter stopped at once\n");
    }
    while (!poller.Ended() &&
           context.clock.Wait(std::chrono::milliseconds(200), context.interruption)) {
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
                     "each printer is polled every MS ms, at fixed times from its first poll "
                     "(default 5000, at least 100)")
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

    const cli::LogEcho log(context.log, context.log.EchoStream());
    const std::size_t printers = fleet.size();
    FleetState state(std::move(fleet), interval);
    Prober prober(options.network);
    ExporterRoutes routes(
        state, [&prober](const cli::Target& target) { return prober.Probe(target); },
        MaxProbesAtOnce, interval);
    HttpServer server([&routes](const HttpRequest& request) { return routes.Handle(request); });
    // On every way out the probes under way end before the server waits for its threads.
    struct ProbesEnded {
        Prober& prober;
        ~ProbesEnded() { prober.Stop(); }
    } probesEnded{prober};
    try {
        server.Start(listen);
    } catch (const std::runtime_error& error) {
        throw cli::NoResult(error.what());
    }
    std::optional<FleetPoller> poller;
    try {
        poller.emplace(state, options.network, interval);
    } catch (const UsageError&) {
        throw;
    } catch (const std::runtime_error& error) {
        throw cli::NoResult(std::string("cannot start polling: ") + error.what());
    }
    ListenAddress actual = listen;
    actual.port = server.Port();
    context.out << "tp7xx exporter: " << printers << " printers, each polled every "
                << interval.count() << " ms; listening on http://" << actual.Text()
                << "/ (/metrics, /probe?target=PRINTER, /)\n"
                << std::flush;
    WaitForInterruption(context, *poller);
    prober.Stop();
    poller->Stop();
    server.Stop();
    if (poller->Ended()) {
        throw cli::NoResult("polling stopped: " + poller->Error());
    }
    const FleetSnapshot last = state.Snapshot();
    context.out << "tp7xx exporter: stopped after " << last.polls.ended << " polls\n" << std::flush;
    return cli::ExitSuccess;
}

} // namespace tp7xx::exporter
