/*
 * Puts a simulator engine behind a TCP listener and gives tests a USB device that reaches the
 * simulated printer over either channel. The channel owns the server and carries the target text;
 * the device copies what it needs from it at construction and picks its transport from that copy
 * when a print device is asked for. Tests can then wait on the engine's wire log.
 */
#include "fakes/sim_channel.h"

#include "common/tcp_print_device.h"
#include "common/unicode.h"
#include "fakes/shared_endpoint.h"
#include "sim/tcp_server.h"

#include <stdexcept>
#include <thread>

namespace tp7xx::test {
namespace {

quor::lcl::DeviceInfo SimPrinter(const SimChannel& channel, const std::wstring& queueName)
{
    return {quor::lcl::QUOR_VID_QUOR, quor::lcl::QUOR_PID_TAGPRESS_720,
            channel.IsTcp() ? L"" : channel.Target(), queueName};
}

} // namespace

std::unique_ptr<SimChannel> ServeOverTcp(sim::Engine& engine, const std::string& address,
                                         std::uint16_t port)
{
    // Under Wine a bind to port 9100 is now and then refused as in use (10048) while another
    // process serves port 9100 on a different loopback address; it passes moments later. ::1 is
    // the machine's (fakes/shared_endpoint.h).
    const auto bound = address == "::1" ? std::chrono::seconds(60) : std::chrono::seconds(5);
    auto server = ListenWhenFree(
        [&] { return std::make_unique<sim::TcpServer>(engine, address, port); }, bound);
    return std::make_unique<SimChannel>(
        std::move(server), quor::common::Utf8ToWide(address.data(), address.size()), true);
}

SimUsbDevice::SimUsbDevice(const SimChannel& channel, const std::wstring& queueName)
    : ProductionUsbDevice(SimPrinter(channel, queueName)),
      address(channel.IsTcp() ? channel.Target() : L"")
{
}

std::unique_ptr<quor::common::ITpPrintDevice> SimUsbDevice::CreatePrintDevice()
{
    if (address.empty()) {
        return ProductionUsbDevice::CreatePrintDevice();
    }
    return std::make_unique<quor::common::TcpPrintDevice>(address);
}

bool WaitForWire(const sim::Engine& engine, std::size_t size, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The log is measured before the clock, so bytes already there count even with a timeout of
    // zero.
    while (engine.WireLog().size() < size) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace tp7xx::test
