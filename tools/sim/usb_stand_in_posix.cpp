#include "tools/sim/usb_stand_in.h"

#include "sim/pty_server.h"

namespace tp7xx::sim::program {
namespace {

class PtyStandIn : public UsbStandIn {
public:
    explicit PtyStandIn(Engine& engine) : server(engine) {}
    std::string DevicePath() const override { return server.DevicePath(); }
    void Stop() override { server.Stop(); }

private:
    PtyServer server;
};

} // namespace

void AddUsbStandInOptions(CLI::App& app, UsbStandInOptions& options)
{
    app.add_flag("--pty", options.pty,
                 "Also serve a pseudo-terminal standing in for the USB print interface");
}

std::unique_ptr<UsbStandIn> StartUsbStandIn(Engine& engine, const UsbStandInOptions& options)
{
    if (!options.pty)
        return nullptr;
    return std::make_unique<PtyStandIn>(engine);
}

} // namespace tp7xx::sim::program
