#pragma once
// tp7xx exporter: the fleet for Prometheus. The printers of a targets file (the one `watch`
// reads) and of the command line are polled in the background by the fleet engine, each every
// interval; an HTTP server answers /metrics from the latest results, /probe?target= for one
// configured printer, and / with a page for people. It runs until SIGTERM or Ctrl-C (on Windows
// also until the service manager stops it); SIGHUP re-reads its files.
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace tp7xx::cli {
struct Context;
}

namespace tp7xx::exporter {

struct ExporterOptions {
    std::string targetsFile;
    std::vector<std::string> queues;
    std::vector<std::string> hosts;
    std::vector<std::string> devices;
    bool network = false; // queues over their TCP/IP port
    std::string listen;   // --web.listen-address (or --listen); empty: loopback, own port
    std::string intervalMs = "5000";
    std::string probeTimeoutOffset = "0.5"; // seconds
    std::string webConfigFile; // --web.config.file; empty: plain HTTP, no authentication
    std::string service;       // --service install|remove|reload|run (Windows)
};

// The subcommand and its options, filling `options`.
CLI::App* AddExporterCommand(CLI::App& app, ExporterOptions& options);

// Exit status 0 after Ctrl-C; a bad configuration is a UsageError (exit 2) naming the file's line
// and the reason, an address it cannot listen on a NoResult (exit 1).
int RunExporter(cli::Context& context, const ExporterOptions& options);

} // namespace tp7xx::exporter
