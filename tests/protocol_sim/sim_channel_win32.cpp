#include "tests/protocol_sim/sim_channel.h"

#include "sim/pipe_server.h"

namespace tp7xx::test {
namespace {

class PipeChannel : public SimChannel {
public:
    PipeChannel(sim::Engine& engine, const std::wstring& name) : server(engine, name) {}
    std::wstring Target() const override { return server.DevicePath(); }
    bool IsTcp() const override { return false; }
    bool WaitUntilIdle(std::chrono::milliseconds timeout) override
    {
        return server.WaitUntilIdle(timeout);
    }

private:
    sim::PipeServer server;
};

} // namespace

const bool UsbStandInDropsItsClient = true;

std::unique_ptr<SimChannel> ServeOverUsbStandIn(sim::Engine& engine, const std::wstring& name)
{
    return std::make_unique<PipeChannel>(engine, name);
}

} // namespace tp7xx::test
