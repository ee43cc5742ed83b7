/*
 * Serves the engine on a pseudo-terminal and hands the server to a channel that owns it, with the
 * terminal's device path, widened from UTF-8, as target.
 */
#include "fakes/sim_channel.h"

#include "common/unicode.h"
#include "sim/pty_server.h"

namespace tp7xx::test {
const bool UsbStandInDropsItsClient = false;

std::unique_ptr<SimChannel> ServeOverUsbStandIn(sim::Engine& engine, const std::wstring&)
{
    auto server = std::make_unique<sim::PtyServer>(engine);
    const std::string& path = server->DevicePath();
    std::wstring target = quor::common::Utf8ToWide(path.data(), path.size());
    return std::make_unique<SimChannel>(std::move(server), std::move(target), false);
}

} // namespace tp7xx::test
