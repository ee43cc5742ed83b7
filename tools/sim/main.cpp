// tp7xx-sim: simulated TP7xx printers for tests, demos, benchmarks and host developers: one, or a
// fleet of them on many addresses, each with its own state and faults.
#include "common/descriptor_limit.h"
#include "sim/tcp_server.h"
#include "tools/sim/sim_options.h"
#include "tools/sim/stop_request.h"
#include "tools/sim/trace_printer.h"

#include "tp7xx_version.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>

using namespace tp7xx::sim;
using namespace tp7xx::sim::program;

namespace {

std::size_t CompletedExchanges(const std::vector<std::unique_ptr<Engine>>& engines)
{
    std::size_t total = 0;
    for (const auto& engine : engines)
        total += engine->CompletedExchangeCount();
    return total;
}

bool ShouldStop(const std::vector<std::unique_ptr<Engine>>& engines, const SimOptions& options)
{
    if (StopRequested())
        return true;
    return options.ExitAfter() != 0 && CompletedExchanges(engines) >= options.ExitAfter();
}

std::string ListeningLine(const std::vector<TcpServer::Printer>& printers, std::uint16_t port)
{
    const std::string first = printers.front().address + ":" + std::to_string(port);
    if (printers.size() == 1)
        return "listening on " + first;
    return "listening on " + first + " .. " + printers.back().address + ":" + std::to_string(port) +
           " (" + std::to_string(printers.size()) + " printers)";
}

int Serve(const SimOptions& options)
{
    const std::vector<SimPrinter> printers = BuildPrinters(options);
    std::vector<std::unique_ptr<Engine>> engines;
    std::vector<TcpServer::Printer> served;
    for (const SimPrinter& printer : printers) {
        engines.push_back(std::make_unique<Engine>(printer.state));
        Engine& engine = *engines.back();
        // The program reads none of its logs; a fleet serves for hours.
        engine.KeepLog(false);
        if (options.trace) {
            const std::string prefix = printers.size() > 1 ? printer.address + " " : "";
            engine.SetTrace(
                [prefix](const TraceEvent& event) { PrintLine(prefix + FormatTrace(event)); });
        }
        if (!printer.address.empty())
            served.push_back({printer.address, &engine});
    }
    InstallStopHandlers();
    // A fleet keeps a listener per printer: past the soft limit most sessions start with.
    quor::common::DescriptorUse descriptors;
    quor::common::RaiseDescriptorLimit(descriptors);

    // The stand-in is the first printer, on its own or beside its TCP address.
    std::unique_ptr<Server> usb = StartUsbStandIn(*engines.front(), options.usb);
    std::unique_ptr<TcpServer> tcp;
    if (!served.empty()) {
        tcp = std::make_unique<TcpServer>(served, options.Port());
        PrintLine(ListeningLine(served, options.Port()));
    }
    if (usb)
        PrintLine("listening on " + usb->Endpoint());

    while (!ShouldStop(engines, options))
        engines.front()->WaitForCompletedExchanges(SIZE_MAX, std::chrono::milliseconds(50));

    if (tcp)
        tcp->Stop();
    if (usb)
        usb->Stop();
    PrintLine("stopped after " + std::to_string(CompletedExchanges(engines)) + " exchanges");
    return 0;
}

// Exit status as tp7xx's: 0 success, 1 a failure while serving, 2 wrong usage.
constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

int Usage(const CLI::Error& error)
{
    std::fprintf(stderr, "tp7xx-sim: %s (see tp7xx-sim --help)\n", error.what());
    return ExitUsage;
}

const char* const Description =
    "tp7xx-sim: simulated TP7xx label printers on TCP port 9100 and a USB stand-in.\n"
    "One printer by default; a fleet with --tcp ranges and lists, each printer with its own\n"
    "state and faults, all served from one thread. For example 1000 printers of which 10 never\n"
    "answer and one is printing:\n"
    "  tp7xx-sim --tcp 127.0.1.1-127.0.4.232 --at 127.0.1.1-127.0.1.10 --fault never-answer\n"
    "            --at 127.0.2.1 --state printing\n";

int Run(int argc, char** argv)
{
    CLI::App app{Description};
    app.set_version_flag("--version", std::string("tp7xx-sim ") + TP7XX_VERSION);
    SimOptions options;
    AddOptions(app, options);
    try {
        ParseCommandLine(app, options, argc, argv);
    } catch (const CLI::CallForHelp& help) {
        return app.exit(help);
    } catch (const CLI::CallForAllHelp& help) {
        return app.exit(help);
    } catch (const CLI::CallForVersion&) {
        std::printf("tp7xx-sim %s\n", TP7XX_VERSION);
        return 0;
    } catch (const CLI::ParseError& error) {
        return Usage(error);
    }
    try {
        return Serve(options);
    } catch (const CLI::Error& error) {
        return Usage(error);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tp7xx-sim: %s\n", error.what());
        return ExitFailure;
    }
}

} // namespace

// Whatever escapes the program's own handling (a failure while its options are set up) still
// ends in a message and exit 1, never in an abort.
int main(int argc, char** argv)
{
    try {
        return Run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tp7xx-sim: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "tp7xx-sim: unknown error\n");
    }
    return ExitFailure;
}
