#pragma once
// The platform's stand-in for the USB print interface: a named pipe pair on Windows (--pipe NAME),
// a pseudo-terminal on Linux (--pty).
#include "sim/engine.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <string>

namespace tp7xx::sim::program {

struct UsbStandInOptions {
    std::string pipeName; // Windows
    bool pty = false;     // Linux
};

class UsbStandIn {
public:
    virtual ~UsbStandIn() = default;
    // The device path a client opens.
    virtual std::string DevicePath() const = 0;
    virtual void Stop() = 0;
};

void AddUsbStandInOptions(CLI::App& app, UsbStandInOptions& options);
// Null when the command line asked for none.
std::unique_ptr<UsbStandIn> StartUsbStandIn(Engine& engine, const UsbStandInOptions& options);

} // namespace tp7xx::sim::program
