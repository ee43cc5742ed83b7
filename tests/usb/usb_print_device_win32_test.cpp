/*
 * Checks what a Windows pipe can show about UsbPrintDevice: the size of each write request, since
 * a message-mode pipe keeps the boundaries, and the handles left after a failed open. The
 * constructor opens the write handle first and the read handle second, so a missing path fails the
 * first open and a one-instance channel the second.
 */
#include "common/usb_print_device.h"

#include "common/exception.h"
#include "common/win32_error.h"
#include "fakes/open_handles.h"
#include "fakes/recording_logger.h"
#include "usb/usb_test_channel.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

using quor::common::PrintDeviceConnectionException;
using quor::common::UsbPrintDevice;
using quor::common::Win32Error;
using tp7xx::test::Bytes;
using tp7xx::test::ExpectNoHandleLeft;
using tp7xx::test::RecordingLogger;
using tp7xx::test::UsbTestChannel;

// Each chunk is one write request, and a frame of whole packets goes out in the same requests
// as one buffer of frame and zero byte would: the framing byte rides in the last chunk.
TEST(UsbPipe, EachChunkIsOneWriteRequestOnTheWriteHandle)
{
    // A frame that is a multiple of 64 gets one more byte: 8256 is 129 * 64, so 8257 bytes go out
    // as 4096, 4096 and 65. After a full 4096 the zero byte is a request of its own; 10000 is no
    // multiple and gets none.
    const struct {
        std::size_t frame;
        std::vector<std::size_t> requests;
    } cases[] = {
        {10000, {4096, 4096, 1808}},
        {8256, {4096, 4096, 65}},
        {4096, {4096, 1}},
        {64, {65}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        UsbTestChannel channel;
        UsbPrintDevice device(channel.DevicePath());
        const Bytes frame(c.frame, 0x42);

        ASSERT_EQ(device.Write(frame), frame.size());

        std::vector<std::size_t> sizes;
        for (const Bytes& message : channel.TakeWrittenPieces()) {
            sizes.push_back(message.size());
        }
        EXPECT_EQ(sizes, c.requests);
    }
}

TEST(UsbPipe, AMissingPathLeavesNoHandleOpen)
{
    ExpectNoHandleLeft([] {
        // A constructor that throws runs no destructor for its object, so whatever it had opened
        // must be released on the way out.
        EXPECT_THROW(UsbPrintDevice device(UsbTestChannel::MissingDevicePath()),
                     PrintDeviceConnectionException);
    });
}

TEST(UsbPipe, AReadHandleThatCannotBeOpenedLeavesTheWriteHandleClosed)
{
    RecordingLogger log;
    UsbTestChannel channel(1); // the write handle takes the only instance

    try {
        UsbPrintDevice device(channel.DevicePath());
        FAIL() << "opened without a second instance";
    } catch (const PrintDeviceConnectionException& error) {
        EXPECT_EQ(error.Message(), L"Unable to open UsbPrint device for reading");
        EXPECT_EQ(error.Source(), L"UsbPrintDevice()");
    }
    EXPECT_TRUE(channel.DeviceHandlesClosed());
    EXPECT_EQ(log.Errors(),
              (std::vector<std::wstring>{
                  L"UsbPrintDevice::UsbPrintDevice(" + channel.DevicePath() + L") failed: " +
                      Win32Error::GetWin32ErrorText(ERROR_PIPE_BUSY),
                  L"UsbPrintDevice(): PrintDeviceConnectionException: Unable to open UsbPrint "
                  L"device for reading"}));
}

TEST(UsbPipe, AFailedReadOpenLeavesNoHandleOpen)
{
    ExpectNoHandleLeft([] {
        // The channel lives inside the callable, so its own pipe and event handles are closed
        // before the check as well.
        UsbTestChannel channel(1);
        EXPECT_THROW(UsbPrintDevice device(channel.DevicePath()), PrintDeviceConnectionException);
    });
}

} // namespace
