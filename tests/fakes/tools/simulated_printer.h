#pragma once
// One simulated printer for the tool's tests: the simulator's engine served over TCP on a
// loopback address of this folder's range and over the platform's stand-in for a USB print
// interface (a pseudo-terminal on Linux, a named pipe pair on Windows).
#include "sim/engine.h"

#include <memory>
#include <string>

namespace tp7xx::test {

class SimulatedPrinter {
public:
    // A loopback address of this folder's range for the index'th printer of a test binary. The
    // Linux and the Windows builds get addresses of their own, so that both can run at once.
    static std::string LoopbackAddress(int index);

    // `address` is one of 127.0.0.100 to 127.0.0.129; `name` tells the pipes apart on Windows.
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
