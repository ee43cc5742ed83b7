/*
 * Runs the exporter as a command: registers its options, checks them and serves until a stop.
 * Serve checks the options before it builds anything, then sets up the fleet state, routes,
 * server, poller, prober and reloader, and only then opens the port. A request goes from the
 * server through the routes to the prober or the reloader, which both act on the poller. Reloads
 * asked for by a signal or the service manager are taken up by the waiting loop instead. At the
 * end the prober stops first, then the poller, then the server.
 */
#include "tools/exporter/exporter.h"

#include "common/descriptor_limit.h"
#include "tools/cli/commands.h"
#include "tools/cli/interruption.h"
#include "tools/exporter/core/fleet_poller.h"
#include "tools/exporter/core/prober.h"
#include "tools/exporter/core/reloader.h"
#include "tools/exporter/core/targets_config.h"
#include "tools/exporter/exporter_routes.h"
#include "tools/exporter/web/exporter_signals.h"
#include "tools/exporter/web/web_config.h"
#include "tools/exporter/web/web_security.h"
#include "tools/exporter/web/windows_service.h"
#include "tools/shared/cli_errors.h"
#include "tools/shared/input_files.h"
#include "tools/shared/log_echo.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace tp7xx::exporter {
namespace {

using cli::UsageError;

// Probes at once: each costs the engine an extra poll, and no thread.
constexpr std::size_t MaxProbesAtOnce = 64;
// Bounds of --interval, from a tenth of a second to one day (24 * 3600 * 1000 ms); the service's
// installation checks against the same two.
constexpr std::uint64_t MinIntervalMs = 100;
constexpr std::uint64_t MaxIntervalMs = 86400000;
// A probe answers with the result of a poll that ended this long before it at most.
constexpr std::chrono::milliseconds FreshestResult{1000};

// --probe.timeout-offset SECONDS: a decimal number from 0 to 60.
std::chrono::milliseconds ParseOffset(const std::string& text)
{
    char* end = nullptr;
    const double seconds = std::strtod(text.c_str(), &end);
    // The whole text must be used up, so "5s" is refused. The finite test is needed for "nan",
    // which strtod accepts and which would pass both range comparisons.
    if (text.empty() || end == nullptr || *end != '\0' || !std::isfinite(seconds) || seconds < 0 ||
        seconds > 60) {
        throw UsageError("--probe.timeout-offset '" + cli::Shown(text) +
                         "' is no number of seconds from 0 to 60");
    }
    // Rounded to whole milliseconds: 0.5 gives 500, 0.0004 gives 0.
    return std::chrono::milliseconds(std::llround(seconds * 1000));
}

// Throws UsageError for a bad printer on the command line; the targets file is not touched until
// Read is called.
TargetsConfig ConfigOf(const ExporterOptions& options)
{
    return TargetsConfig(options.targetsFile,
                         CommandLineTargets(options.queues, options.hosts, options.devices));
}

// The web configuration in force: the file's, or plain HTTP without authentication. A bad file
// is a usage error naming its line and the reason.
std::shared_ptr<const web::WebSecurity> Security(const std::string& path)
{
    if (path.empty()) {
        return std::make_shared<web::WebSecurity>();
    }
    try {
        // The loader's own error becomes a UsageError, so that serving and installing report a bad
        // file as they do a bad option.
        return web::WebSecurity::Load(path);
    } catch (const web::WebConfigError& error) {
        throw UsageError(error.what());
    }
}

// Until SIGTERM or Ctrl-C (the service manager on Windows), or until polling has ended by
// itself; the reloads SIGHUP or the service manager asked for in between.
void WaitForStop(cli::Context& context, const FleetPoller& poller, web::ReloadRequests& reloads,
                 Reloader& reloader)
{
    // Looks for a reload request after each wait of 200 ms, so a request is taken up within about
    // that time. Reload's result can be dropped here because the reloader has logged and noted a
    // failure itself; polling goes on with the old configuration.
    while (!poller.Ended() &&
           context.clock.Wait(std::chrono::milliseconds(200), context.interruption)) {
        if (reloads.Take()) {
            reloader.Reload();
        }
    }
}

std::string Absolute(const std::string& path)
{
    // Resolved against the folder of the installing process; the file need not exist for this. The
    // text stays UTF-8 on both ways. In C++20 u8string returns another string type, so this line
    // ties the code to C++17.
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
    // Passed even when the administrator left them out, so the installed command line states the
    // interval and the offset it was checked with.
    arguments.insert(arguments.end(), {"--interval", options.intervalMs});
    arguments.insert(arguments.end(), {"--probe.timeout-offset", options.probeTimeoutOffset});
    if (!options.webConfigFile.empty()) {
        arguments.insert(arguments.end(), {"--web.config.file", Absolute(options.webConfigFile)});
    }
    // Queues come last, behind "--", so that a queue whose name starts with a dash is not read as
    // an option.
    if (!options.queues.empty()) {
        arguments.emplace_back("--");
        arguments.insert(arguments.end(), options.queues.begin(), options.queues.end());
    }
    return arguments;
}

// Returns ExitSuccess after an asked-for stop and throws otherwise: UsageError for bad options or
// files, NoResult when polling or listening cannot start or polling ended by itself. The order of
// the locals matters, since they are destroyed in reverse: the server goes before the routes,
// prober and poller that its requests reach.
int Serve(cli::Context& context, const ExporterOptions& options, web::ReloadRequests& reloads,
          bool systemSignals)
{
    const TargetsConfig config = ConfigOf(options);
    std::vector<cli::FleetTarget> fleet = config.Read();
    const std::chrono::milliseconds interval(
        cli::ParseNumber(options.intervalMs, "--interval", MinIntervalMs, MaxIntervalMs));
    const std::chrono::milliseconds offset = ParseOffset(options.probeTimeoutOffset);
    const ListenAddress listen =
        options.listen.empty() ? ListenAddress{} : ParseListenAddress(options.listen);
    const std::shared_ptr<const web::WebSecurity> security = Security(options.webConfigFile);

    const cli::LogEcho log(context.log, context.log.EchoStream());
    // Counted now, because the fleet is moved into the state on the next line.
    const std::size_t printers = fleet.size();
    FleetState state(std::move(fleet), interval);
    // These three start empty because the routes and the server are built before them; the lambdas
    // below hold references to the optionals, not to what is in them yet.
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
        [&prober](PrinterId id, SteadyClock::time_point deadline, ProbeDone done) {
            // Without a prober the probe is still answered, with none, so that its request does
            // not wait for ever.
            if (prober) {
                prober->Probe(id, deadline, std::move(done));
            } else {
                done(std::nullopt);
            }
        },
        [&reloader](std::string& why) { return reloader && reloader->Reload(&why); }, routeOptions);
    HttpServerLimits limits;
    // Uses the soft descriptor limit as it stands at this moment, so a raise of that limit has to
    // come before Serve to count here.
    limits.maxConnections =
        HttpServerLimits::ConnectionsFor(quor::common::CurrentDescriptorUse().softLimit);
    HttpServer server(
        [&routes](const HttpRequest& request, const HttpResponder& responder) {
            routes.Handle(request, responder);
        },
        limits);
    server.SetSecurity(security);
    // On every way out the probes under way end before the server waits for its threads.
    struct ProbesEnded {
        std::optional<Prober>& prober;
        // Declared after the server and so destroyed before it, also when an exception leaves
        // Serve. On the ordinary way out Stop has already been called below, so it must bear a
        // second call. The test covers an exit before the prober was made.
        ~ProbesEnded()
        {
            if (prober) {
                prober->Stop();
            }
        }
    } probesEnded{prober};
    try {
        poller.emplace(state, options.network, interval);
    } catch (const UsageError&) {
        // Caught first and passed on, so that the handler below cannot turn a usage error into
        // NoResult.
        throw;
    } catch (const std::runtime_error& error) {
        throw cli::NoResult(std::string("cannot start polling: ") + error.what());
    }
    // A fresh result may be no older than one interval: at --interval 100 it is 100 ms, at the
    // default 5000 it is the 1000 ms of FreshestResult.
    prober.emplace(
        state, [&poller](PrinterId id) { return poller->PollNow(id); },
        std::min(interval, FreshestResult));
    // The web configuration is read anew with the targets and put in force with them: new
    // connections get it, those open keep theirs.
    const std::string& webConfigFile = options.webConfigFile;
    reloader.emplace(
        config, *poller, state,
        [&context, &logging](const std::string& line) {
            // Reload can be called from the waiting loop and from a request to the routes; the
            // lock keeps each log line whole.
            const std::lock_guard<std::mutex> hold(logging);
            context.err << line << '\n' << std::flush;
        },
        [&webConfigFile, &server]() -> std::function<void()> {
            // An empty function tells the reloader that there is nothing to apply for the front.
            if (webConfigFile.empty()) {
                return {};
            }
            // A bad file throws here, before the targets are applied. The returned function shares
            // ownership of the loaded configuration and only hands it to the server.
            std::shared_ptr<const web::WebSecurity> next = web::WebSecurity::Load(webConfigFile);
            return [&server, next = std::move(next)] { server.SetSecurity(next); };
        });
    // The server takes requests once everything they reach is in place.
    try {
        server.Start(listen);
    } catch (const std::runtime_error& error) {
        throw cli::NoResult(error.what());
    }
    // Left empty under the service manager, which asks for stops and reloads by its own way. As
    // the last object made, it is the first to go when Serve ends.
    std::optional<web::ScopedExporterSignals> signals;
    if (systemSignals) {
        signals.emplace(context.interruption, reloads);
    }
    ListenAddress actual = listen;
    // Asked of the started server rather than copied from the option, so the line shows the port
    // really in use.
    actual.port = server.Port();
    context.out << "tp7xx exporter: " << printers << " printers, each polled every "
                << interval.count() << " ms; listening on "
                << (security->Tls() ? "https://" : "http://") << actual.Text()
                << "/ (/metrics, /probe?target=PRINTER, /), " << security->Summary() << "\n"
                << std::flush;
    WaitForStop(context, *poller, reloads, *reloader);
    // Probes are ended while the server still runs, so their requests get an answer and no thread
    // of the server is left waiting for one. Polling stops next, and the server last.
    prober->Stop();
    poller->Stop();
    server.Stop();
    // Asked after Stop, so Ended must mean that polling ended by itself; were it true after an
    // ordinary Stop as well, each Ctrl-C would end in NoResult.
    if (poller->Ended()) {
        throw cli::NoResult("polling stopped: " + poller->Error());
    }
    // Taken after the poller has stopped, so that the count is the final one.
    const FleetSnapshot last = state.Snapshot();
    // May be null, and the line then reads "stopped after 12 polls", without the parentheses.
    const char* cause = context.interruption.Cause();
    context.out << "tp7xx exporter: stopped"
                << (cause != nullptr ? std::string(" (") + cause + ")" : "") << " after "
                << last.polls.ended << " polls\n"
                << std::flush;
    return cli::ExitSuccess;
}

} // namespace

// The parser keeps references to the fields of `options` and writes them while parsing, so
// `options` must outlive the parse. The help texts state the defaults of --interval and
// --probe.timeout-offset as plain words, to be kept in step with ExporterOptions; the port is
// taken from DefaultPort.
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
                     "HOST[:PORT], --device PATH), optionally with name=value labels; or "
                     "Prometheus' file_sd format in a FILE named *.json or *.yml; read anew on "
                     "SIGHUP and POST /-/reload")
        ->type_name("FILE");
    command->add_option("QUEUE", options.queues, "print queues, besides the targets file")
        ->type_name("");
    // One value for each --host, with repeats gathered: "--host a b" gives host a and queue b.
    // Without expected(1) the list would swallow the queue names after it. --device works the same
    // way.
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
        ->add_option("--probe.timeout-offset", options.probeTimeoutOffset,
                     "a probe answers this many seconds before the scrape's time-out "
                     "(X-Prometheus-Scrape-Timeout-Seconds) runs out (default 0.5)")
        ->type_name("SECONDS");
    // The parser refuses other words, so RunExporter can treat whatever it does not match as plain
    // serving.
    command
        ->add_option("--service", options.service,
                     "Windows: install the exporter with the other options as the service "
                     "tp7xx-exporter, remove it, ask it to re-read its files, or run as it (what "
                     "the service manager starts)")
        ->type_name("install|remove|reload|run")
        ->check(CLI::IsMember({"install", "remove", "reload", "run"}));
    // Kept as text; the range is checked by ParseNumber when serving or installing.
    command
        ->add_option("--interval", options.intervalMs,
                     "each printer is polled every MS ms, at fixed times from its first poll "
                     "(default 5000, at least 100)")
        ->type_name("MS");
    return command;
}

// Chooses by --service: install, remove and reload do their work and return, while run and no
// --service at all end in Serve. The reload requests live here, outside Serve, because the service
// wrapper needs them as well.
int RunExporter(cli::Context& context, const ExporterOptions& options)
{
    web::ReloadRequests reloads;
    if (options.service == "install") {
        // What the service would refuse at its start is refused now, where it can be read.
        ConfigOf(options).Read();
        // The calls from here to the installation are made for what they throw; their results are
        // dropped. They repeat Serve's own checks, so an option check added there belongs here
        // too.
        cli::ParseNumber(options.intervalMs, "--interval", MinIntervalMs, MaxIntervalMs);
        ParseOffset(options.probeTimeoutOffset);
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
        // The false keeps Serve from installing its own signal handling. The lambda borrows this
        // function's locals, so it must be done before RunAsService returns.
        return web::RunAsService(context.interruption, reloads,
                                 [&] { return Serve(context, options, reloads, false); });
    }
    return Serve(context, options, reloads, context.systemInterrupts);
}

} // namespace tp7xx::exporter
