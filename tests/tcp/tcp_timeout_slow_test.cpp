// A printer that accepts and then never answers, or answers a byte at a time, must not hold the
// caller: the reply has 10000 ms from the request, however many receive calls it takes.
#include "common/tcp_print_device.h"

#include "common/exception.h"
#include "fakes/recording_logger.h"
#include "fakes/slow_replies.h"
#include "fakes/loopback_printer.h"
#include "fakes/test_addresses.h"
#include "tcp/time_out_message.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using quor::common::TcpPrintDevice;
using tp7xx::test::LoopbackPrinter;
using tp7xx::test::PeerConnection;
using tp7xx::test::RecordingLogger;
using tp7xx::test::TestAddress;
using tp7xx::test::TimedOutMessage;
using tp7xx::test::WideTestAddress;
using namespace std::chrono_literals;

TEST(TcpPrintDeviceTimeout, AReplyNotCompleteTenSecondsAfterTheRequestRaises)
{
    for (const tp7xx::test::SlowReply& c : tp7xx::test::SlowReplies) {
        SCOPED_TRACE(c.what);
        std::atomic<bool> done{false};
        LoopbackPrinter printer(TestAddress(20));
        printer.Serve([&](PeerConnection& peer) {
            peer.Receive(3);
            tp7xx::test::PlaySlowReply(c, done, [&](std::uint8_t byte) { peer.Send({byte}); });
            peer.ReceiveUntilClosed();
        });
        TcpPrintDevice device(WideTestAddress(20));
        RecordingLogger log;
        EXPECT_EQ(device.Write({0x1B, 0x41, 0x00}), 3u);

        const auto start = Clock::now();
        // A printer that sent part of its reply did answer: the message says how much came.
        std::wstring message;
        try {
            device.Read(32);
            ADD_FAILURE() << "the read returned";
        } catch (const quor::common::PrintDeviceReadException& error) {
            EXPECT_EQ(error.Source(), L"TcpPrintDevice::WriteBytes");
            message = error.Message();
            if (message != TimedOutMessage) {
                EXPECT_EQ(message.rfind(L"no complete reply within 10000 ms; ", 0), 0u);
                EXPECT_NE(message.find(L" of 32 bytes arrived"), std::wstring::npos);
            }
        }
        const auto waited = Clock::now() - start;
        done = true;
        EXPECT_GE(waited, 9500ms);
        EXPECT_LE(waited, 11500ms);
        EXPECT_EQ(log.Errors(), std::vector<std::wstring>{L"TcpPrintDevice::WriteBytes: "
                                                          L"PrintDeviceReadException: " +
                                                          message});
    }
}

} // namespace
