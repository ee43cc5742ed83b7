// Print data through the transports' framed write against the same bytes written with bare
// calls: over TCP to a sink that only reads, and over a pseudo-terminal (the USB stand-in) that
// a thread drains. Each side is timed until the far end has every byte. The payloads are whole
// multiples of 64 bytes, so the library also sends its framing byte.
#include "bench/loopback.h"
#include "bench/sections.h"

#include "common/tcp_print_device.h"
#include "common/unicode.h"
#include "common/usb_print_device.h"

#include <stdexcept>

namespace tp7xx::bench {
namespace {

const std::string SinkAddress = "127.0.0.201";

std::vector<std::uint8_t> Payload(std::size_t size)
{
    std::vector<std::uint8_t> data(size);
    for (std::size_t i = 0; i < size; ++i) {
        // The cast keeps the low byte. As 31 is odd, all 256 values appear before the pattern
        // repeats.
        data[i] = static_cast<std::uint8_t>(i * 31 + 7);
    }
    return data;
}

// The shift drops any remainder, so the label is exact only for whole mebibytes.
std::string MiB(std::size_t size) { return std::to_string(size >> 20) + " MiB"; }

// Bytes per second of each side, from the medians.
std::string Rate(std::size_t size, double seconds)
{
    // For example, 64 MiB in 0.05 seconds is 0.0625 GiB / 0.05 = 1.25 GiB/s.
    return FormatNumber(static_cast<double>(size) / seconds / (1 << 30), 2) + " GiB/s";
}

void AddRateRow(Context& context, const std::string& path, std::size_t size, const Medians& medians,
                double target)
{
    // Both sides move the same payload, so the ratio of rates is the inverted ratio of times: 0.95
    // s for the floor against 1.00 s for the library gives 0.95.
    const double rateRatio = medians.floor / medians.library;
    context.table.Add({path,
                       Rate(size, medians.library) + " (" + FormatSeconds(medians.library) + ")",
                       Rate(size, medians.floor) + " (" + FormatSeconds(medians.floor) + ")",
                       FormatRatio(rateRatio) + " rate", "≥ " + FormatRatio(target) + " rate",
                       Verdict(rateRatio >= target)});
}

void Check(bool condition, const char* what)
{
    if (!condition) {
        throw std::runtime_error(what);
    }
}

// Each side reads the sink's count of ended connections before it connects, then waits for that
// count to move on, so the wait cannot be satisfied by an earlier connection.
void Tcp(Context& context, std::size_t size, int rounds, int batch)
{
    Sink sink(SinkAddress);
    const auto data = Payload(size);
    const std::wstring address = quor::common::Utf8ToWide(SinkAddress.c_str(), SinkAddress.size());
    auto library = [&] {
        const std::uint64_t before = sink.Ended();
        {
            // The inner scope destroys the transport before the wait begins; the sink reports its
            // byte count only at the end of a connection.
            quor::common::TcpPrintDevice transport(address);
            Check(transport.Write(data) == data.size(), "short TCP write");
        }
        // The additional byte is the library's framing byte: 64 MiB arrives as 67108865 bytes,
        // while the bare side below sends 67108864.
        Check(sink.WaitForEnd(before) == data.size() + 1, "the sink missed bytes");
    };
    auto floor = [&] {
        const std::uint64_t before = sink.Ended();
        Check(BareSend(SinkAddress, data), "bare send failed");
        Check(sink.WaitForEnd(before) == data.size(), "the sink missed bytes");
    };
    // One untimed pass of each side brings one-off costs and outright failures forward, before
    // anything is measured.
    library();
    floor();
    AddRateRow(context,
               "print data " + MiB(size) + " over TCP (TcpPrintDevice::Write) vs raw `send`", size,
               Interleave(rounds, batch, library, floor), 0.95);
}

// One terminal serves both sides, and its byte count keeps running across them. Each side
// therefore notes the count before writing and waits for that value plus its own bytes.
void Terminal(Context& context, std::size_t size, int rounds)
{
    DrainedTerminal terminal;
    const auto data = Payload(size);
    const std::wstring path =
        quor::common::Utf8ToWide(terminal.SlavePath().c_str(), terminal.SlavePath().size());
    auto library = [&] {
        const std::uint64_t before = terminal.Received();
        {
            quor::common::UsbPrintDevice transport(path);
            Check(transport.Write(data) == data.size(), "short pseudo-terminal write");
        }
        // The library's framing byte is part of the expected total; without it the wait could end
        // one byte early and leave that byte to the next pass.
        terminal.WaitForTotal(before + data.size() + 1);
    };
    auto floor = [&] {
        const std::uint64_t before = terminal.Received();
        Check(BareWrite(terminal.SlavePath(), data), "bare write failed");
        terminal.WaitForTotal(before + data.size());
    };
    library();
    floor();
    AddRateRow(context,
               "print data " + MiB(size) +
                   " over a pseudo-terminal (UsbPrintDevice::Write) vs raw blocking `write`",
               size, Interleave(rounds, 1, library, floor), 0.9);
}

} // namespace

void RunTransferBenchmarks(Context& context)
{
    Tcp(context, 64u << 20, context.Rounds(11), 1);
    // The smaller transfer uses more rounds and a batch of four, since a single one is short to
    // time.
    Tcp(context, 4u << 20, context.Rounds(21), 4);
    Terminal(context, 16u << 20, context.Rounds(9));
}

} // namespace tp7xx::bench
