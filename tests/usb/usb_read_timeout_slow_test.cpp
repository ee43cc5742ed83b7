// Waits for the transport's real read time-out, so it runs in a binary of its own.
#include "common/usb_print_device.h"

#include "common/exception.h"
#include "fakes/recording_logger.h"
#include "usb/usb_test_channel.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using quor::common::PrintDeviceReadException;
using quor::common::UsbPrintDevice;
using tp7xx::test::RecordingLogger;
using tp7xx::test::UsbTestChannel;

TEST(UsbReadTimeout, AReadWithoutDataRaisesAfterTenSeconds)
{
    UsbTestChannel channel;
    UsbPrintDevice device(channel.DevicePath());
    RecordingLogger log;
    std::uint8_t buffer[64] = {};

    const auto started = std::chrono::steady_clock::now();
    try {
        device.ReadBytes(buffer, sizeof buffer);
        FAIL() << "a read without data returned";
    } catch (const PrintDeviceReadException& error) {
        EXPECT_EQ(error.Message(), L"Unable to read data from UsbPrint device, timeout");
        EXPECT_EQ(error.Source(), L"UsbPrintDevice::ReadBytes()");
    }
    const auto waited = std::chrono::steady_clock::now() - started;

    EXPECT_GE(waited, std::chrono::milliseconds(9500));
    EXPECT_EQ(log.Errors(),
              (std::vector<std::wstring>{
                  L"UsbPrintDevice::Read(" + channel.DevicePath() + L") failed: timeout",
                  L"UsbPrintDevice::ReadBytes(): PrintDeviceReadException: Unable to read data "
                  L"from UsbPrint device, timeout"}));
    EXPECT_TRUE(log.Warnings().empty());

    // The cancelled request has finished: the same device reads again once data is there.
    channel.SendToDevice({0x01, 0x02});
    EXPECT_EQ(device.ReadBytes(buffer, sizeof buffer), 2u);
}

} // namespace
