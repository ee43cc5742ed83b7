// What the device protocol costs on top of its channel. Each benchmark times the device
// operation and, in the same iteration, the same bytes sent straight through a TCP transport to
// the same simulated printer, and reports the ratio of the two as the counter "ratio".
//
// The simulator serves TCP on 127.0.0.43. Both sides wait until the simulator has seen the
// connection end, so neither is timed with bytes still in flight.
#include "common/tcp_print_device.h"
#include "lcl/printer_access_synchronizer.h"
#include "lcl/tp_network_device.h"
#include "sim/engine.h"
#include "sim/tcp_server.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;
using quor::common::TcpPrintDevice;
using NetworkDevice =
    quor::lcl::TpNetworkDevice<TcpPrintDevice, quor::lcl::PrinterAccessSynchronizer>;

constexpr const char* Address = "127.0.0.43";
constexpr const wchar_t* WideAddress = L"127.0.0.43";

struct SimulatedPrinter {
    tp7xx::sim::Engine engine;
    tp7xx::sim::TcpServer server{engine, Address};
};

NetworkDevice MakeDevice()
{
    return NetworkDevice(
        {quor::lcl::QUOR_VID_QUOR, quor::lcl::QUOR_PID_TAGPRESS_720, L"", L"protocol-bench"},
        WideAddress);
}

// Seconds one run of `work` takes until the simulator has seen its connection end.
double Timed(tp7xx::sim::Engine& engine, const std::function<void()>& work)
{
    engine.ClearLog();
    const auto start = Clock::now();
    work();
    if (!engine.WaitForCompletedExchanges(1, std::chrono::seconds(10))) {
        throw std::runtime_error("the simulator never saw the connection end");
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Times the device operation as the benchmark's own time and the bare one beside it.
void Compare(benchmark::State& state, tp7xx::sim::Engine& engine,
             const std::function<void()>& deviceOperation, const std::function<void()>& bare)
{
    double deviceSeconds = 0;
    double bareSeconds = 0;
    for (auto _ : state) {
        const double device = Timed(engine, deviceOperation);
        bareSeconds += Timed(engine, bare);
        deviceSeconds += device;
        state.SetIterationTime(device);
    }
    state.counters["ratio"] = deviceSeconds / bareSeconds;
    state.counters["bare_us"] =
        benchmark::Counter(bareSeconds * 1e6 / static_cast<double>(state.iterations()));
}

void SendPrintData4MiB(benchmark::State& state)
{
    SimulatedPrinter printer;
    auto device = MakeDevice();
    Bytes data(4u << 20);
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<std::uint8_t>(i * 31 + 7);
    }
    const Bytes end{0x1B, 0x51};
    Compare(
        state, printer.engine,
        [&] {
            if (!device.SendPrintData(data)) {
                throw std::runtime_error("the simulated printer was not idle");
            }
        },
        [&] {
            TcpPrintDevice transport(WideAddress);
            transport.Write(data);
            transport.Write(end);
        });
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

void GetStatus(benchmark::State& state)
{
    SimulatedPrinter printer;
    auto device = MakeDevice();
    const Bytes request{0x1B, 0x41, 0x00};
    Compare(
        state, printer.engine, [&] { benchmark::DoNotOptimize(device.GetStatus()); },
        [&] {
            TcpPrintDevice transport(WideAddress);
            transport.Write(request);
            benchmark::DoNotOptimize(transport.Read(32));
        });
}

} // namespace

BENCHMARK(SendPrintData4MiB)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(GetStatus)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

BENCHMARK_MAIN();
