/*
 * Serves one engine over a named pipe and over TCP, so a state set through Engine() shows on both
 * routes. The engine is declared before the channels because both servers are built on it by
 * reference.
 */
#include "fakes/tools/simulated_printer.h"

#include "fakes/test_addresses.h"
#include "common/unicode.h"
#include "sim/pipe_server.h"
#include "sim/tcp_server.h"

namespace tp7xx::test {

struct SimulatedPrinter::UsbChannel {
    UsbChannel(sim::Engine& engine, const std::string& name)
        : server(engine, quor::common::Utf8ToWide(name.data(), name.size()))
    {
    }
    sim::PipeServer server;
};

struct SimulatedPrinter::TcpChannel {
    TcpChannel(sim::Engine& engine, const std::string& address) : server(engine, address) {}
    sim::TcpServer server;
};

// Index 0 gives 104 and index 23 gives 127, the end of the block.
std::string SimulatedPrinter::LoopbackAddress(int index) { return TestAddress(104 + index); }

SimulatedPrinter::SimulatedPrinter(const std::string& address, const std::string& name,
                                   sim::PrinterState state)
    : engine(std::move(state)), host(address),
      usb(std::make_unique<UsbChannel>(engine, "tp7xx-tools-test-" + name)),
      tcp(std::make_unique<TcpChannel>(engine, address))
{
}

SimulatedPrinter::~SimulatedPrinter()
{
    // Both servers stop before member destruction begins, while the engine still exists.
    tcp->server.Stop();
    usb->server.Stop();
}

std::string SimulatedPrinter::DevicePath() const
{
    return quor::common::WideToUtf8(usb->server.DevicePath());
}

} // namespace tp7xx::test
