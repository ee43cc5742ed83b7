#include "tests/protocol_sim/sim_channel.h"

#include "common/unicode.h"
#include "sim/pty_server.h"

namespace tp7xx::test {
namespace {

class PtyChannel : public SimChannel {
public:
    explicit PtyChannel(sim::Engine& engine) : server(engine) {}
    std::wstring Target() const override
    {
        const std::string& path = server.DevicePath();
        return quor::common::Utf8ToWide(path.data(), path.size());
    }
    bool IsTcp() const override { return false; }
    bool WaitUntilIdle(std::chrono::milliseconds timeout) override
    {
        return server.WaitUntilIdle(timeout);
    }

private:
    sim::PtyServer server;
};

} // namespace

const bool UsbStandInDropsItsClient = false;

// The name is ignored, as the path comes from the server.
std::unique_ptr<SimChannel> ServeOverUsbStandIn(sim::Engine& engine, const std::wstring&)
{
    return std::make_unique<PtyChannel>(engine);
}

} // namespace tp7xx::test
