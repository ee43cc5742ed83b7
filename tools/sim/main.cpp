// tp7xx-sim: one simulated TP7xx printer for tests, demos and host developers.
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

bool ShouldStop(const Engine& engine, const SimOptions& options)
{
    if (StopRequested())
        return true;
    if (options.ExitAfter() == 0)
        return false;
    return engine.WaitForCompletedExchanges(options.ExitAfter(), std::chrono::milliseconds(0));
}

int Serve(const SimOptions& options)
{
    Engine engine(BuildState(options));
    if (options.trace)
        engine.SetTrace([](const TraceEvent& event) { PrintLine(FormatTrace(event)); });
    InstallStopHandlers();

    std::unique_ptr<UsbStandIn> usb = StartUsbStandIn(engine, options.usb);
    std::unique_ptr<TcpServer> tcp;
    std::string address = options.tcpAddress.empty() && !usb ? "127.0.0.1" : options.tcpAddress;
    if (!address.empty()) {
        tcp = std::make_unique<TcpServer>(engine, address, options.Port());
        PrintLine("listening on " + address + ":" + std::to_string(options.Port()));
    }
    if (usb)
        PrintLine("listening on " + usb->DevicePath());

    while (!ShouldStop(engine, options))
        engine.WaitForCompletedExchanges(SIZE_MAX, std::chrono::milliseconds(50));

    if (tcp)
        tcp->Stop();
    if (usb)
        usb->Stop();
    PrintLine("stopped after " + std::to_string(engine.CompletedExchangeCount()) + " exchanges");
    return 0;
}

// Exit status as tp7xx's: 0 success, 1 a failure while serving, 2 wrong usage.
constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

int Usage(const CLI::App& app, const CLI::Error& error)
{
    std::fprintf(stderr, "tp7xx-sim: %s (see tp7xx-sim --help)\n", error.what());
    return ExitUsage;
}

int Run(int argc, char** argv)
{
    CLI::App app{"tp7xx-sim: a simulated TP7xx label printer on TCP port 9100 and a USB stand-in"};
    app.set_version_flag("--version", std::string("tp7xx-sim ") + TP7XX_VERSION);
    SimOptions options;
    AddOptions(app, options);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& help) {
        return app.exit(help);
    } catch (const CLI::CallForAllHelp& help) {
        return app.exit(help);
    } catch (const CLI::CallForVersion&) {
        std::printf("tp7xx-sim %s\n", TP7XX_VERSION);
        return 0;
    } catch (const CLI::ParseError& error) {
        return Usage(app, error);
    }
    try {
        return Serve(options);
    } catch (const CLI::Error& error) {
        return Usage(app, error);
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
