// A printer that stops taking bytes must not hold the caller forever, and a frame that did not
// go out whole is never reported as written. Each send call is bounded, not the whole frame: a
// long frame to a slow printer may take longer than the bound as long as the printer takes bytes.
#include "common/tcp_print_device.h"

#include "common/exception.h"
#include "fakes/loopback_printer.h"
#include "fakes/test_addresses.h"
#include "tcp/time_out_message.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace {

using Clock = std::chrono::steady_clock;
using quor::common::TcpPrintDevice;
using tp7xx::test::LoopbackPrinter;
using tp7xx::test::PeerConnection;
using tp7xx::test::TestAddress;
using tp7xx::test::TimedOutMessage;
using tp7xx::test::WideTestAddress;

TEST(TcpPrintDeviceTimeout, PrinterThatStopsReadingEndsTheWriteAfterTheBound)
{
    std::promise<void> clientDone;
    LoopbackPrinter printer(TestAddress(22));
    printer.Serve([&](PeerConnection& peer) { clientDone.get_future().wait(); });
    TcpPrintDevice device(WideTestAddress(22));

    // Far more than both ends' socket buffers hold.
    const std::vector<std::uint8_t> frame(64 * 1024 * 1024 + 1, 0x55);
    const auto start = Clock::now();
    try {
        device.Write(frame);
        ADD_FAILURE() << "the whole frame was reported as written";
    } catch (const quor::common::PrintDeviceWriteException& error) {
        EXPECT_EQ(error.Source(), L"TcpPrintDevice::WriteBytesToSocket");
        EXPECT_EQ(error.Message(), TimedOutMessage);
    }
    const auto waited = Clock::now() - start;
    clientDone.set_value();
    EXPECT_GE(waited, std::chrono::milliseconds(9500));
    // A send call that took part of the frame is followed by another; only a call that takes
    // nothing at all for the whole bound ends the frame.
    EXPECT_LE(waited, std::chrono::seconds(60));
}

} // namespace
