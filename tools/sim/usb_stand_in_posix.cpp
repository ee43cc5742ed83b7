/*
 * Adds only --pty, so pipeName stays empty here and Any() comes down to that flag; StartUsbStandIn
 * makes a PtyServer when it is set.
 */
#include "tools/sim/usb_stand_in.h"

#include "sim/pty_server.h"

namespace tp7xx::sim::program {

void AddUsbStandInOptions(CLI::App& app, UsbStandInOptions& options)
{
    app.add_flag("--pty", options.pty,
                 "Also serve a pseudo-terminal standing in for the USB print interface");
}

std::unique_ptr<Server> StartUsbStandIn(Engine& engine, const UsbStandInOptions& options)
{
    if (!options.pty)
        return nullptr;
    return std::make_unique<PtyServer>(engine);
}

} // namespace tp7xx::sim::program
