#include "tools/exporter/exporter.h"

#include "tools/cli/interruption.h"
#include "tools/exporter/core/fleet_poller.h"
#include "tools/exporter/core/prober.h"
#include "tools/exporter/core/reloader.h"
#include "tools/exporter/core/targets_config.h"
#include "tools/exporter/exporter_routes.h"
#include "tools/exporter/large_allocations.h"
#include "tools/exporter/metrics_text.h"
#include "tools/shared/cli_errors.h"
#include "tools/shared/input_files.h"
#include "tools/shared/log_echo.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace tp7xx::exporter {
namespace {

using cli::UsageError;

// Below the HTTP server's threads, so that probes never take them all from the scrapes.
constexpr std::size_t MaxProbesAtOnce = 8;
constexpr std::uint64_t MinIntervalMs = 100;
constexpr std::uint64_t MaxIntervalMs = 86400000;
// A probe answers with the result of a poll that ended this long before it at most.
constexpr std::chrono::milliseconds FreshestResult{1000};

// --probe.timeout-offset SECONDS: a decimal number from 0 to 60.
std::chrono::milliseconds ParseOffset(const std::string& text)
{
    char* end = nullptr;
    const double seconds = std::strtod(text.c_str(), &end);
    if (text.empty() || end == nullptr || *end != '\0' || !std::isfinite(seconds) || seconds < 0 ||
        seconds > 60) {
        throw UsageError("--probe.timeout-offset '" + cli::Shown(text) +
                         "' is no number of seconds from 0 to 60");
    }
    return std::chrono::milliseconds(std::llround(seconds * 1000));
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
                     "HOST[:PORT], --device PATH), optionally with name=value labels; or "
                     "Prometheus' file_sd format in a FILE named *.json or *.yml; read anew on "
                     "POST /-/reload")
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
        ->add_option("--probe.timeout-offset", options.probeTimeoutOffset,
                     "a probe answers this many seconds before the scrape's time-out "
                     "(X-Prometheus-Scrape-Timeout-Seconds) runs out (default 0.5)")
        ->type_name("SECONDS");
    command
        ->add_option("--interval", options.intervalMs,
                     "each printer is polled every MS ms, at fixed times from its first poll "
                     "(default 5000, at least 100)")
        ->type_name("MS");
    return command;
}

int RunExporter(cli::Context& context, const ExporterOptions& options)
{
    const TargetsConfig config(options.targetsFile,
                               CommandLineTargets(options.queues, options.hosts, options.devices));
    std::vector<cli::FleetTarget> fleet = config.Read();
    const std::chrono::milliseconds interval(
        cli::ParseNumber(options.intervalMs, "--interval", MinIntervalMs, MaxIntervalMs));
    const std::chrono::milliseconds offset = ParseOffset(options.probeTimeoutOffset);
    const ListenAddress listen =
        options.listen.empty() ? ListenAddress{} : ParseListenAddress(options.listen);

    const cli::LogEcho log(context.log, context.log.EchoStream());
    ReturnLargeBlocksToTheSystem();
    const std::size_t printers = fleet.size();
    FleetState state(std::move(fleet), interval);
    std::optional<FleetPoller> poller;
    std::optional<Prober> prober;
    std::optional<Reloader> reloader;
    std::mutex logging;
    RouteOptions routeOptions;
    routeOptions.interval = interval;
    routeOptions.maxProbes = MaxProbesAtOnce;
    routeOptions.timeoutOffset = offset;
    ExporterRoutes routes(
        state,
        [&prober](PrinterId id, SteadyClock::time_point deadline) -> std::optional<PollOutcome> {
            return prober ? prober->Probe(id, deadline) : std::nullopt;
        },
        [&reloader](std::string& why) { return reloader && reloader->Reload(&why); }, routeOptions);
    HttpServer server([&routes](const HttpRequest& request) { return routes.Handle(request); });
    // On every way out the probes under way end before the server waits for its threads.
    struct ProbesEnded {
        std::optional<Prober>& prober;
        ~ProbesEnded()
        {
            if (prober) {
                prober->Stop();
            }
        }
    } probesEnded{prober};
    try {
        server.Start(listen);
    } catch (const std::runtime_error& error) {
        throw cli::NoResult(error.what());
    }
    try {
        poller.emplace(state, options.network, interval);
    } catch (const UsageError&) {
        throw;
    } catch (const std::runtime_error& error) {
        throw cli::NoResult(std::string("cannot start polling: ") + error.what());
    }
    prober.emplace(
        state, [&poller](PrinterId id) { return poller->PollNow(id); },
        std::min(interval, FreshestResult));
    reloader.emplace(config, *poller, state, [&context, &logging](const std::string& line) {
        const std::lock_guard<std::mutex> hold(logging);
        context.err << line << '\n' << std::flush;
    });
    ListenAddress actual = listen;
    actual.port = server.Port();
    context.out << "tp7xx exporter: " << printers << " printers, each polled every "
                << interval.count() << " ms; listening on http://" << actual.Text()
                << "/ (/metrics, /probe?target=PRINTER, /)\n"
                << std::flush;
    WaitForInterruption(context, *poller);
    prober->Stop();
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
