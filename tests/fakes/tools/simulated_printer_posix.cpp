/*
 * Serves one engine to both channels, a pseudo-terminal standing in for USB and a TCP server on
 * the given address, so a fault or state set through Engine() shows on either. The engine is
 * declared before the channels because both servers are built on it by reference.
 */
#include "fakes/tools/simulated_printer.h"

#include "fakes/test_addresses.h"
#include "sim/pty_server.h"
#include "sim/tcp_server.h"

namespace tp7xx::test {

struct SimulatedPrinter::UsbChannel {
    explicit UsbChannel(sim::Engine& engine) : server(engine) {}
    sim::PtyServer server;
};

struct SimulatedPrinter::TcpChannel {
    TcpChannel(sim::Engine& engine, const std::string& address) : server(engine, address) {}
    sim::TcpServer server;
};

std::string SimulatedPrinter::LoopbackAddress(int index) { return TestAddress(104 + index); }

SimulatedPrinter::SimulatedPrinter(const std::string& address, const std::string&,
                                   sim::PrinterState state)
    : engine(std::move(state)), host(address), usb(std::make_unique<UsbChannel>(engine)),
      tcp(std::make_unique<TcpChannel>(engine, address))
{
}

SimulatedPrinter::~SimulatedPrinter()
{
    // Both servers stop here, while the engine they serve from still exists.
    tcp->server.Stop();
    usb->server.Stop();
}

std::string SimulatedPrinter::DevicePath() const { return usb->server.DevicePath(); }

} // namespace tp7xx::test
