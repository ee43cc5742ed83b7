// Waits for the transport's real reply bound, so it runs in a binary of its own.
#include "common/usb_print_device.h"

#include "common/exception.h"
#include "fakes/recording_logger.h"
#include "fakes/slow_replies.h"
#include "usb/usb_test_channel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using quor::common::PrintDeviceReadException;
using quor::common::UsbPrintDevice;
using tp7xx::test::Bytes;
using tp7xx::test::RecordingLogger;
using tp7xx::test::UsbTestChannel;
using namespace std::chrono_literals;

// Either way the reply must be complete 10000 ms after the request, however many reads collect
// it. Read as the device objects do: Read(what is missing) until the 32 bytes are there.
TEST(UsbReplyTimeout, AReplyNotCompleteTenSecondsAfterTheRequestRaises)
{
    for (const tp7xx::test::SlowReply& c : tp7xx::test::SlowReplies) {
        SCOPED_TRACE(c.what);
        UsbTestChannel channel;
        UsbPrintDevice device(channel.DevicePath());
        RecordingLogger log;
        std::atomic<bool> done{false};
        std::thread printer([&] {
            tp7xx::test::PlaySlowReply(c, done,
                                       [&](std::uint8_t byte) { channel.SendToDevice({byte}); });
        });

        ASSERT_EQ(device.Write({0x1b, 0x41, 0x00}), 3u);
        const auto started = std::chrono::steady_clock::now();
        Bytes reply;
        try {
            while (reply.size() < 32) {
                const Bytes piece = device.Read(32 - reply.size());
                reply.insert(reply.end(), piece.begin(), piece.end());
            }
            ADD_FAILURE() << "the reply was complete";
        } catch (const PrintDeviceReadException& error) {
            EXPECT_EQ(error.Message(), L"Unable to read data from UsbPrint device, timeout");
            EXPECT_EQ(error.Source(), L"UsbPrintDevice::ReadBytes()");
        }
        const auto waited = std::chrono::steady_clock::now() - started;
        done = true;
        printer.join();

        EXPECT_GE(waited, 9500ms);
        EXPECT_LE(waited, 11500ms);
        if (c.dripEvery > 0ms) {
            EXPECT_GE(reply.size(), 9u) << "the drip reached the reader";
        } else {
            EXPECT_TRUE(reply.empty());
        }
        EXPECT_EQ(log.Errors(),
                  (std::vector<std::wstring>{
                      L"UsbPrintDevice::Read(" + channel.DevicePath() + L") failed: timeout",
                      L"UsbPrintDevice::ReadBytes(): PrintDeviceReadException: Unable to read "
                      L"data from UsbPrint device, timeout"}));
        EXPECT_TRUE(log.Warnings().empty());

        // The cancelled request has finished: the same device reads again once data is there.
        channel.SendToDevice({0x01, 0x02});
        ASSERT_EQ(device.Write({0x1b, 0x41, 0x00}), 3u);
        std::uint8_t buffer[64] = {};
        EXPECT_GE(device.ReadBytes(buffer, sizeof buffer), 1u);
    }
}

} // namespace
