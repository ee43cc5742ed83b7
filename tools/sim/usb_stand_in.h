#pragma once
// The platform's stand-in for the USB print interface: a named pipe pair on Windows (--pipe NAME),
// a pseudo-terminal on Linux (--pty).
#include "sim/engine.h"
#include "sim/server.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <string>

namespace tp7xx::sim::program {

struct UsbStandInOptions {
    std::string pipeName; // Windows
    bool pty = false;     // Linux

    bool Any() const { return pty || !pipeName.empty(); }
};

void AddUsbStandInOptions(CLI::App& app, UsbStandInOptions& options);
// Null when the command line asked for none.
std::unique_ptr<Server> StartUsbStandIn(Engine& engine, const UsbStandInOptions& options);

} // namespace tp7xx::sim::program
