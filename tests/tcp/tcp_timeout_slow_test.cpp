// A printer that accepts and then never answers must not hold the caller forever.
#include "common/tcp_print_device.h"

#include "common/exception.h"
#include "tcp/loopback_printer.h"
#include "tcp/timed_out_text.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;
using quor::common::TcpPrintDevice;
using tp7xx::test::LoopbackPrinter;
using tp7xx::test::PeerConnection;
using tp7xx::test::TimedOutText;

TEST(TcpPrintDeviceTimeout, SilentPrinterEndsTheReadAfterTheBound)
{
    LoopbackPrinter printer("127.0.0.20");
    printer.Serve([](PeerConnection& peer) { peer.ReceiveUntilClosed(); });
    TcpPrintDevice device(L"127.0.0.20");
    EXPECT_EQ(device.Write({0x1B, 0x41, 0x00}), 3u);

    const auto start = Clock::now();
    try {
        device.Read(20);
        FAIL() << "the read returned";
    } catch (const quor::common::PrintDeviceReadException& error) {
        EXPECT_EQ(error.Source(), L"TcpPrintDevice::WriteBytes");
        EXPECT_EQ(error.Message(), TimedOutText());
    }
    const auto waited = Clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(9500));
    EXPECT_LE(waited, std::chrono::seconds(25));
}

} // namespace
