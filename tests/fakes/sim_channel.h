#pragma once
// A simulated printer served over one of the library's channels, and a USB device class that
// reaches it. Over the USB stand-in (a pseudo-terminal on Linux, a named pipe pair on Windows)
// the device uses its own production transport; over TCP the USB command set runs on the TCP
// transport, so every build can check each command on the simulator's wire log.
#include "lcl/lock/system_devices.h"
#include "sim/engine.h"
#include "sim/server.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tp7xx::test {

class SimChannel {
public:
    SimChannel(std::unique_ptr<sim::Server> server, std::wstring target, bool tcp)
        : server(std::move(server)), target(std::move(target)), tcp(tcp)
    {
    }
    // What the transport opens: the address for TCP, the device path for the USB stand-in.
    const std::wstring& Target() const { return target; }
    bool IsTcp() const { return tcp; }
    // True once the simulator has served every connection to its end and holds nothing of it
    // open any more; false after `timeout`.
    bool WaitUntilIdle(std::chrono::milliseconds timeout) { return server->WaitUntilIdle(timeout); }

private:
    std::unique_ptr<sim::Server> server;
    std::wstring target;
    bool tcp;
};

// Whether the platform's USB stand-in can drop its client, as an unplugged printer does: the
// named pipe breaks, while a pseudo-terminal cannot close its client's side and only falls
// silent.
extern const bool UsbStandInDropsItsClient;

std::unique_ptr<SimChannel> ServeOverTcp(sim::Engine& engine, const std::string& address,
                                         std::uint16_t port = 9100);
// `name` tells parallel test binaries' pipes apart; the pseudo-terminal needs none.
std::unique_ptr<SimChannel> ServeOverUsbStandIn(sim::Engine& engine, const std::wstring& name);

using ProductionUsbDevice = quor::lcl::SystemUsbDevice;

class SimUsbDevice : public ProductionUsbDevice {
public:
    SimUsbDevice(const SimChannel& channel, const std::wstring& queueName);

    std::unique_ptr<quor::common::ITpPrintDevice> CreatePrintDevice() override;

private:
    std::wstring address; // empty: the USB stand-in through the production transport
};

// The simulator takes bytes in on threads of its own; a client may return before they are
// logged. True once the wire log holds at least `size` bytes.
bool WaitForWire(const sim::Engine& engine, std::size_t size,
                 std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

} // namespace tp7xx::test
