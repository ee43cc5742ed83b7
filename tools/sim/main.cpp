// tp7xx-sim: one simulated TP7xx printer for tests, demos and host developers.
#include "sim/tcp_server.h"
#include "tools/sim/sim_options.h"
#include "tools/sim/stop_request.h"
#include "tools/sim/trace_printer.h"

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
    if (options.exitAfter == 0)
        return false;
    return engine.WaitForCompletedExchanges(options.exitAfter, std::chrono::milliseconds(0));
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
        tcp = std::make_unique<TcpServer>(engine, address, options.port);
        PrintLine("listening on " + address + ":" + std::to_string(options.port));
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

} // namespace

int main(int argc, char** argv)
{
    CLI::App app{"tp7xx-sim: a simulated TP7xx label printer on TCP port 9100 and a USB stand-in"};
    SimOptions options;
    AddOptions(app, options);
    CLI11_PARSE(app, argc, argv);
    try {
        return Serve(options);
    } catch (const CLI::Error& error) {
        return app.exit(error);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tp7xx-sim: %s\n", error.what());
        return 1;
    }
}
