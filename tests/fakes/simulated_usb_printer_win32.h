#pragma once
// A simulated USB printer for the routing's tests under Wine: the simulator behind a named pipe
// that stands in for the print interface, and the printer's USB node with its printer device
// beneath it in the in-memory device tree.
#include "fakes/memory_device_tree.h"
#include "sim/engine.h"
#include "sim/pipe_server.h"

#include <windows.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tp7xx::test {

using Bytes = std::vector<std::uint8_t>;

// Names of pipes and devices are shared by every process under the prefix: make them unique.
inline std::wstring Unique(const std::wstring& text)
{
    return text + std::to_wstring(GetCurrentProcessId());
}

// An idle printer's status with every other byte set to mark, so records tell printers apart.
inline sim::StatusRecord StatusMarked(std::uint8_t mark)
{
    sim::StatusRecord record{};
    record.fill(mark);
    record[0] = 0;
    return record;
}

template <std::size_t N>
Bytes AsBytes(const std::array<std::uint8_t, N>& record)
{
    return Bytes(record.begin(), record.end());
}

struct SimulatedUsbPrinter {
    // The printer answers StatusMarked(mark) and a configuration record of 61 bytes of mark.
    SimulatedUsbPrinter(MemoryDeviceTree& tree, const std::wstring& name,
                        const std::wstring& printerDeviceId, std::uint8_t mark)
        : server(engine, Unique(L"tp7xx_native_" + name + L"_"))
    {
        engine.SetStatus(StatusMarked(mark));
        sim::NetworkConfiguration configuration{};
        configuration.fill(mark);
        engine.SetNetworkConfiguration(configuration);
        const DEVINST usb =
            tree.AddUsbPrinter(L"USB\\VID_2E7A&PID_0720\\" + Unique(name), server.DevicePath());
        tree.AddPrinterDevice(usb, printerDeviceId);
    }

    sim::Engine engine;
    sim::PipeServer server;
};

} // namespace tp7xx::test
