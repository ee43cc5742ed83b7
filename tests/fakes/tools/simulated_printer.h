#pragma once
// One simulated printer for the tool's tests: the simulator's engine served over TCP on a
// loopback address of the test process's own and over the platform's stand-in for a USB print
// interface (a pseudo-terminal on Linux, a named pipe pair on Windows).
#include "sim/engine.h"

#include <memory>
#include <string>

namespace tp7xx::test {

class SimulatedPrinter {
public:
    // The loopback address of the index'th printer (0 to 23) of a test binary, of the process's
    // own block (fakes/test_addresses.h: its .104 to .127).
    static std::string LoopbackAddress(int index);

    // `address` is one of the process's own (fakes/test_addresses.h); `name` tells the pipes
    // apart on Windows.
    SimulatedPrinter(const std::string& address, const std::string& name,
                     sim::PrinterState state = sim::PrinterState::Default());
    ~SimulatedPrinter();
    SimulatedPrinter(const SimulatedPrinter&) = delete;
    SimulatedPrinter& operator=(const SimulatedPrinter&) = delete;

    sim::Engine& Engine() { return engine; }
    const std::string& Host() const { return host; }
    // What --device takes, UTF-8.
    std::string DevicePath() const;

private:
    struct UsbChannel;
    struct TcpChannel;

    sim::Engine engine;
    std::string host;
    std::unique_ptr<UsbChannel> usb;
    std::unique_ptr<TcpChannel> tcp;
};

} // namespace tp7xx::test
