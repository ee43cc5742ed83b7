#include "tools/exporter/exporter.h"

#include "tools/cli/cli_errors.h"
#include "tools/cli/device_path.h"
#include "tools/cli/input_files.h"
#include "tools/cli/target_file.h"
#include "tools/exporter/exporter_routes.h"
#include "tools/exporter/fleet_poller.h"
#include "tools/cli/log_echo.h"
#include "tools/exporter/metrics_text.h"
#include "tools/exporter/prober.h"
#include "tools/exporter/web/exporter_signals.h"
#include "tools/exporter/web/process_metrics.h"
#include "tools/exporter/web/web_config.h"
#include "tools/exporter/web/web_security.h"
#include "tools/exporter/web/windows_service.h"
#include "common/descriptor_limit.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <mutex>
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

// The web configuration in force: the file's, or plain HTTP without authentication. A bad file
// is a usage error naming its line and the reason.
std::shared_ptr<const web::WebSecurity> Security(const std::string& path)
{
    if (path.empty()) {
        return std::make_shared<web::WebSecurity>();
    }
    try {
        return web::WebSecurity::Load(path);
    } catch (const web::WebConfigError& error) {
        throw UsageError(error.what());
    }
}

// How the last reload went: what /metrics says of it (tp7xx_exporter_config_last_reload_*).
struct ReloadStatus {
    std::mutex guard;
    bool lastSucceeded = true;
    std::chrono::system_clock::time_point lastSuccess = std::chrono::system_clock::now();

    std::string Text()
    {
        const std::lock_guard<std::mutex> lock(guard);
        const double seconds =
            std::chrono::duration<double>(lastSuccess.time_since_epoch()).count();
        return "# HELP tp7xx_exporter_config_last_reload_successful 1 when the last reload of the "
               "targets and web configuration succeeded, 0 when it failed and the configuration "
               "before it stays in force.\n"
               "# TYPE tp7xx_exporter_config_last_reload_successful gauge\n"
               "tp7xx_exporter_config_last_reload_successful " +
               std::string(lastSucceeded ? "1" : "0") +
               "\n# HELP tp7xx_exporter_config_last_reload_success_timestamp_seconds When the "
               "configuration was last read without fault (the start, or a reload).\n"
               "# TYPE tp7xx_exporter_config_last_reload_success_timestamp_seconds gauge\n"
               "tp7xx_exporter_config_last_reload_success_timestamp_seconds " +
               std::to_string(static_cast<long long>(seconds)) + "\n";
    }
};

// SIGHUP, the service manager's PARAMCHANGE and POST /-/reload: the targets file and the web
// configuration are read again. A file with a fault keeps what was in force, says why and sets
// the reload gauge to 0; the next good reload sets it to 1 again.
class Reloader {
public:
    Reloader(const ExporterOptions& options, HttpServer& server, ReloadStatus& status,
             std::ostream& err)
        : options(options), server(server), status(status), err(err)
    {
    }

    // None when both files were read; otherwise the reasons. Safe from any thread.
    std::optional<std::string> Reload()
    {
        const std::lock_guard<std::mutex> lock(guard);
        std::string failure;
        try {
            // The fleet's own reload (printers that stay keep their counters) is the core's
            // (FleetState::Configure); until it is wired here the file is read and checked, so
            // that a bad one is told at once.
            Fleet(options);
        } catch (const std::exception& error) {
            failure = error.what();
        }
        std::shared_ptr<const web::WebSecurity> security;
        if (!options.webConfigFile.empty()) {
            try {
                security = web::WebSecurity::Load(options.webConfigFile);
            } catch (const std::exception& error) {
                failure += (failure.empty() ? "" : "; ") + std::string(error.what());
            }
        }
        const std::lock_guard<std::mutex> statusLock(status.guard);
        status.lastSucceeded = failure.empty();
        if (!failure.empty()) {
            err << "tp7xx exporter: reload failed, the configuration before stays in force: "
                << failure << "\n"
                << std::flush;
            return failure;
        }
        if (security) {
            server.SetSecurity(security);
        }
        status.lastSuccess = std::chrono::system_clock::now();
        err << "tp7xx exporter: reloaded the configuration"
            << (security ? " (" + security->Summary() + ")" : std::string()) << "\n"
            << std::flush;
        return std::nullopt;
    }

private:
    const ExporterOptions& options;
    HttpServer& server;
    ReloadStatus& status;
    std::ostream& err;
    std::mutex guard;
};

// Until SIGTERM or Ctrl-C (the service manager on Windows), or until polling has ended by
// itself; reloads in between.
void WaitForStop(cli::Context& context, const FleetPoller& poller, web::ReloadRequests& reloads,
                 Reloader& reloader)
{
    while (!poller.Ended() &&
           context.clock.Wait(std::chrono::milliseconds(200), context.interruption)) {
        if (reloads.Take()) {
            reloader.Reload();
        }
    }
}

std::string Absolute(const std::string& path)
{
    return std::filesystem::absolute(std::filesystem::u8path(path)).u8string();
}

// The options a service is installed with, files named from the root: a service starts in the
// system's folder, not the administrator's.
std::vector<std::string> ServiceArguments(const ExporterOptions& options)
{
    std::vector<std::string> arguments;
    if (!options.targetsFile.empty()) {
        arguments.insert(arguments.end(), {"--targets", Absolute(options.targetsFile)});
    }
    for (const auto& host : options.hosts) {
        arguments.insert(arguments.end(), {"--host", host});
    }
    for (const auto& device : options.devices) {
        arguments.insert(arguments.end(), {"--device", device});
    }
    if (options.network) {
        arguments.emplace_back("--network");
    }
    if (!options.listen.empty()) {
        arguments.insert(arguments.end(), {"--web.listen-address", options.listen});
    }
    arguments.insert(arguments.end(), {"--interval", options.intervalMs});
    if (!options.webConfigFile.empty()) {
        arguments.insert(arguments.end(), {"--web.config.file", Absolute(options.webConfigFile)});
    }
    if (!options.queues.empty()) {
        arguments.emplace_back("--");
        arguments.insert(arguments.end(), options.queues.begin(), options.queues.end());
    }
    return arguments;
}

int Serve(cli::Context& context, const ExporterOptions& options, web::ReloadRequests& reloads,
          bool systemSignals)
{
    std::vector<FleetTarget> fleet = Fleet(options);
    const std::chrono::milliseconds interval(
        cli::ParseNumber(options.intervalMs, "--interval", MinIntervalMs, MaxIntervalMs));
    const ListenAddress listen =
        options.listen.empty() ? ListenAddress{} : ParseListenAddress(options.listen);
    const std::shared_ptr<const web::WebSecurity> security = Security(options.webConfigFile);

    const cli::LogEcho log(context.log, context.log.EchoStream());
    const std::size_t printers = fleet.size();
    FleetState state(std::move(fleet), interval);
    Prober prober(options.network);
    ExporterRoutes routes(
        state, [&prober](const cli::Target& target) { return prober.Probe(target); },
        MaxProbesAtOnce, interval);
    ReloadStatus reloadStatus;
    HttpServerLimits limits;
    limits.maxConnections =
        HttpServerLimits::ConnectionsFor(quor::common::CurrentDescriptorUse().softLimit);
    HttpServer server(
        [&routes, &reloadStatus](const HttpRequest& request) {
            HttpResponse response = routes.Handle(request);
            // The process's and the reload's figures go with the fleet's.
            if (request.path == "/metrics" && response.status == 200) {
                response.body += web::ProcessMetricsText() + reloadStatus.Text();
            }
            return response;
        },
        limits);
    server.SetSecurity(security);
    Reloader reloader(options, server, reloadStatus, context.err);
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
    std::optional<web::ScopedExporterSignals> signals;
    if (systemSignals) {
        signals.emplace(context.interruption, reloads);
    }
    ListenAddress actual = listen;
    actual.port = server.Port();
    context.out << "tp7xx exporter: " << printers << " printers, each polled every "
                << interval.count() << " ms; listening on "
                << (security->Tls() ? "https://" : "http://") << actual.Text()
                << "/ (/metrics, /probe?target=PRINTER, /), " << security->Summary() << "\n"
                << std::flush;
    WaitForStop(context, *poller, reloads, reloader);
    prober.Stop();
    poller->Stop();
    server.Stop();
    if (poller->Ended()) {
        throw cli::NoResult("polling stopped: " + poller->Error());
    }
    const FleetSnapshot last = state.Snapshot();
    const char* cause = context.interruption.Cause();
    context.out << "tp7xx exporter: stopped"
                << (cause != nullptr ? std::string(" (") + cause + ")" : "") << " after "
                << last.polls.ended << " polls\n"
                << std::flush;
    return cli::ExitSuccess;
}

} // namespace

CLI::App* AddExporterCommand(CLI::App& app, ExporterOptions& options)
{
    CLI::App* command = app.add_subcommand(
        "exporter",
        "serve the printers' status to Prometheus: /metrics from background polls every "
        "--interval, /probe?target=PRINTER for a configured printer, and a status page at /. "
        "Listens on 127.0.0.1:" +
            std::to_string(DefaultPort) +
            " unless --web.listen-address says otherwise; SIGTERM or Ctrl-C ends it, SIGHUP "
            "re-reads its files");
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
        ->add_option("--web.listen-address,--listen", options.listen,
                     "where to listen: HOST:PORT, [IPv6]:PORT, or :PORT for every address "
                     "(default 127.0.0.1:" +
                         std::to_string(DefaultPort) + ")")
        ->type_name("HOST:PORT");
    command
        ->add_option("--web.config.file", options.webConfigFile,
                     "TLS and basic authentication, in the exporter-toolkit's format "
                     "(tls_server_config, basic_auth_users); re-read on SIGHUP")
        ->type_name("FILE");
    command
        ->add_option("--service", options.service,
                     "Windows: install the exporter with the other options as the service "
                     "tp7xx-exporter, remove it, ask it to re-read its files, or run as it (what "
                     "the service manager starts)")
        ->type_name("install|remove|reload|run")
        ->check(CLI::IsMember({"install", "remove", "reload", "run"}));
    command
        ->add_option("--interval", options.intervalMs,
                     "each printer is polled every MS ms, at fixed times from its first poll "
                     "(default 5000, at least 100)")
        ->type_name("MS");
    return command;
}

int RunExporter(cli::Context& context, const ExporterOptions& options)
{
    web::ReloadRequests reloads;
    if (options.service == "install") {
        // What the service would refuse at its start is refused now, where it can be read.
        Fleet(options);
        cli::ParseNumber(options.intervalMs, "--interval", MinIntervalMs, MaxIntervalMs);
        if (!options.listen.empty()) {
            ParseListenAddress(options.listen);
        }
        Security(options.webConfigFile);
        web::InstallService(ServiceArguments(options), context.out);
        return cli::ExitSuccess;
    }
    if (options.service == "remove") {
        web::RemoveService(context.out);
        return cli::ExitSuccess;
    }
    if (options.service == "reload") {
        web::ReloadService(context.out);
        return cli::ExitSuccess;
    }
    if (options.service == "run") {
        return web::RunAsService(context.interruption, reloads,
                                 [&] { return Serve(context, options, reloads, false); });
    }
    return Serve(context, options, reloads, context.systemInterrupts);
}

} // namespace tp7xx::exporter
