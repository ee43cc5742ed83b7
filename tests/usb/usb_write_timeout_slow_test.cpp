// Waits for the transport's real write time-out, so it runs in a binary of its own.
#include "common/usb_print_device.h"

#include "common/exception.h"
#include "fakes/recording_logger.h"
#include "usb/usb_test_channel.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using quor::common::PrintDeviceWriteException;
using quor::common::UsbPrintDevice;
using tp7xx::test::Bytes;
using tp7xx::test::RecordingLogger;
using tp7xx::test::UsbTestChannel;

// Nobody reads the far end, so once its buffer is full a chunk can no longer be written.
TEST(UsbWriteTimeout, AChunkTheDeviceDoesNotTakeRaisesAfterThreeSeconds)
{
    UsbTestChannel channel;
    UsbPrintDevice device(channel.DevicePath());
    RecordingLogger log;
    const Bytes data(8 << 20, 0x33);
    int chunks = 0;
    std::chrono::steady_clock::time_point lastChunkStarted;
    device.RegisterWriteProgressCallback([&] {
        ++chunks;
        lastChunkStarted = std::chrono::steady_clock::now();
    });

    try {
        device.WriteBytes(data.data(), data.size());
        FAIL() << "the whole write went out";
    } catch (const PrintDeviceWriteException& error) {
        EXPECT_EQ(error.Message(), L"Unable to write data to UsbPrint device, timeout");
        EXPECT_EQ(error.Source(), L"UsbPrintDevice::WriteBytes()");
    }
    const auto waited = std::chrono::steady_clock::now() - lastChunkStarted;

    EXPECT_GT(chunks, 1);
    EXPECT_GE(waited, std::chrono::milliseconds(2900));
    EXPECT_EQ(log.Errors(),
              (std::vector<std::wstring>{
                  L"UsbPrintDevice::WriteBytes(" + channel.DevicePath() + L") failed: timeout",
                  L"UsbPrintDevice::WriteBytes(): UsbPrintDeviceWriteException: Unable to write "
                  L"data to UsbPrint device, timeout"}));
    EXPECT_TRUE(log.Warnings().empty());
}

} // namespace
