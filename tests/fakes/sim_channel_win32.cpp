/*
 * Serves the engine on a named pipe server built with the caller's name, then hands server and
 * device path to the channel.
 */
#include "fakes/sim_channel.h"

#include "sim/pipe_server.h"

namespace tp7xx::test {
const bool UsbStandInDropsItsClient = true;

std::unique_ptr<SimChannel> ServeOverUsbStandIn(sim::Engine& engine, const std::wstring& name)
{
    auto server = std::make_unique<sim::PipeServer>(engine, name);
    std::wstring target = server->DevicePath();
    return std::make_unique<SimChannel>(std::move(server), std::move(target), false);
}

} // namespace tp7xx::test
