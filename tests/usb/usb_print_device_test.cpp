/*
 * Checks the behaviour of UsbPrintDevice that is not tied to one system: chunked writes and their
 * progress callback, direct and buffered reads, the time limit of a reply, and the errors raised
 * on opening, transfer and unplugging. UsbTestChannel stands at the printer's end: TakeWritten
 * collects what the device wrote and SendToDevice queues what it will read. Tests of the normal
 * transfers share a fixture with one open device. Tests of errors, timing or closing build their
 * own, so that they control when the device opens and when logging starts.
 */
#include "common/usb_print_device.h"

#include "common/exception.h"
#include "common/win32_error.h"
#include "fakes/clocked_transport.h"
#include "fakes/raised_error.h"
#include "fakes/recording_logger.h"
#include "usb/usb_test_channel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <thread>

namespace {

using quor::common::UsbPrintDevice;
using quor::common::Win32Error;
using tp7xx::test::Bytes;
using tp7xx::test::Raised;
using tp7xx::test::RaisedBy;
using tp7xx::test::RecordingLogger;
using tp7xx::test::UsbTestChannel;
using namespace std::chrono_literals;

// The quotient makes blocks differ that the product alone would repeat, since i * 7 comes round
// every 256 bytes. Byte 0 is 0, but byte 4096 is 16 (28672 is a multiple of 256, and 4096 / 251 is
// 16), so a chunk sent twice or out of order shows up in a comparison.
Bytes Pattern(std::size_t size)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    }
    return bytes;
}

class UsbDeviceTest : public testing::Test {
protected:
    // The order of these two members matters: the device opens the channel's path while it is
    // being constructed, and it is destroyed first, while the channel still exists.
    UsbTestChannel channel;
    UsbPrintDevice device{channel.DevicePath()};
};

struct ChunkCase {
    std::size_t size;
    std::vector<std::size_t> chunks;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ChunkCase. A failing case is then printed as, say, "4097 bytes".
void PrintTo(const ChunkCase& chunking, std::ostream* out) { *out << chunking.size << " bytes"; }

class UsbChunking : public UsbDeviceTest, public testing::WithParamInterface<ChunkCase> {};

// Each progress call sees everything before its chunk arrived and nothing of the chunk itself,
// so the bytes counted between two calls are exactly one chunk.
TEST_P(UsbChunking, TheCallbackRunsBeforeEachChunk)
{
    const Bytes data = Pattern(GetParam().size);
    Bytes received;
    std::vector<std::size_t> arrivedBeforeCall;
    // Taking the bytes empties the channel, so each call measures only what came since the one
    // before. For 10000 bytes the three calls see 0, 4096 and 4096.
    device.RegisterWriteProgressCallback([&] {
        const Bytes piece = channel.TakeWritten();
        arrivedBeforeCall.push_back(piece.size());
        received.insert(received.end(), piece.begin(), piece.end());
    });

    EXPECT_EQ(device.WriteBytes(data.data(), data.size()), data.size());
    // No call follows the last chunk, so it is collected here: 1808 bytes of the 10000.
    const Bytes last = channel.TakeWritten();
    received.insert(received.end(), last.begin(), last.end());

    // The expected list is the chunk list moved one place on: a 0 in front and the last chunk
    // dropped. Each case therefore needs at least one chunk.
    std::vector<std::size_t> expected{0};
    expected.insert(expected.end(), GetParam().chunks.begin(), GetParam().chunks.end() - 1);
    EXPECT_EQ(arrivedBeforeCall, expected);
    EXPECT_EQ(last.size(), GetParam().chunks.back());
    EXPECT_EQ(received, data);
}

// The sizes sit around the chunk limit: 4096 must not bring an empty second chunk or a second
// call, and 4097 must leave a chunk of one byte.
INSTANTIATE_TEST_SUITE_P(Sizes, UsbChunking,
                         testing::Values(ChunkCase{10000, {4096, 4096, 1808}},
                                         ChunkCase{4096, {4096}}, ChunkCase{4097, {4096, 1}},
                                         ChunkCase{1, {1}}));

TEST_F(UsbDeviceTest, ZeroBytesWriteNothingAndCallNoCallback)
{
    int calls = 0;
    device.RegisterWriteProgressCallback([&] { ++calls; });
    // A real byte gives the call a valid pointer, so the length alone says that there is nothing
    // to send.
    const std::uint8_t none = 0;
    EXPECT_EQ(device.WriteBytes(&none, 0), 0u);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(channel.TakeWritten().empty());
}

TEST_F(UsbDeviceTest, ADeregisteredCallbackIsNotCalledAndASecondOneReplacesTheFirst)
{
    int first = 0;
    int second = 0;
    const Bytes data = Pattern(5000);

    device.RegisterWriteProgressCallback([&] { ++first; });
    device.RegisterWriteProgressCallback([&] { ++second; });
    device.WriteBytes(data.data(), data.size());
    EXPECT_EQ(first, 0);
    // 5000 bytes go out as 4096 and 904, which makes two calls.
    EXPECT_EQ(second, 2);

    device.DeregisterWriteProgressCallback();
    device.WriteBytes(data.data(), data.size());
    EXPECT_EQ(second, 2);
    // Both writes are still in the channel, 10000 bytes together: removing the callback stops the
    // calls and not the data.
    EXPECT_EQ(channel.TakeWritten().size(), 2 * data.size());
}

// The extra byte comes from Write and is left out of its result: 129 bytes arrive but 128 are
// reported. WriteBytes adds none, as the 4096-byte chunking case shows by comparing everything
// that arrived with its data.
TEST_F(UsbDeviceTest, AFrameOfAWholeNumberOfPacketsGetsItsZeroByte)
{
    const Bytes frame = Pattern(128);
    EXPECT_EQ(device.Write(frame), 128u);
    Bytes expected = frame;
    expected.push_back(0x00);
    EXPECT_EQ(channel.TakeWritten(), expected);
}

TEST_F(UsbDeviceTest, AReadThatGetsFewerBytesThanAskedReturnsThatCount)
{
    const Bytes reply{0x1b, 0x41, 0x00, 0x07, 0x99};
    channel.SendToDevice(reply);

    std::uint8_t buffer[64] = {};
    // An assertion that stops the test, because the next line takes this many bytes from the
    // buffer. The 0x00 inside the reply must not end it.
    ASSERT_EQ(device.ReadBytes(buffer, sizeof buffer), reply.size());
    EXPECT_EQ(Bytes(buffer, buffer + reply.size()), reply);
}

TEST_F(UsbDeviceTest, TheBufferedReadKeepsWhatTheCallerDidNotAskFor)
{
    const Bytes reply = Pattern(10);
    channel.SendToDevice(reply);
    EXPECT_EQ(device.Read(4), Bytes(reply.begin(), reply.begin() + 4));
    // Six of the ten bytes are left over from the first read. They are returned as they are,
    // although 100 were asked for and the printer sends no more.
    EXPECT_EQ(device.Read(100), Bytes(reply.begin() + 4, reply.end()));
}

TEST_F(UsbDeviceTest, TheChunkSizeIs4096) { EXPECT_EQ(device.GetBufferChunkSize(), 4096u); }

// A read never comes back empty: it waits for the printer's first bytes.
TEST_F(UsbDeviceTest, AReadWaitsForBytesThatComeLater)
{
    std::thread printer([this] {
        std::this_thread::sleep_for(100ms);
        channel.SendToDevice({0x42, 0x43});
    });
    std::uint8_t buffer[64] = {};
    const std::uint64_t received = device.ReadBytes(buffer, sizeof buffer);
    // Joined before the assertion: a failing ASSERT returns from the test, and destroying a thread
    // that is still joinable ends the whole process.
    printer.join();
    ASSERT_EQ(received, 2u);
    EXPECT_EQ(Bytes(buffer, buffer + 2), (Bytes{0x42, 0x43}));
}

// The printer goes away after the device was opened: each direction raises its own error at
// once, and neither waits out its bound.
TEST(UsbDeviceUnplugged, WritesAndReadsRaiseTheirErrors)
{
    // The transfers are plain function pointers, so the lambdas capture nothing and make their own
    // data. logName is kept apart from source because the two differ for a read: the first log
    // line says Read, while the error names ReadBytes().
    const struct {
        const char* what;
        void (*transfer)(UsbPrintDevice&);
        std::wstring logName;
        std::wstring name;
        std::wstring message;
        std::wstring source;
        quor::common::FaultStep step;
    } cases[] = {
        {"write",
         [](UsbPrintDevice& device) {
             const Bytes data = Pattern(100);
             device.WriteBytes(data.data(), data.size());
         },
         L"WriteBytes", L"UsbPrintDeviceWriteException", L"Unable to write data to UsbPrint device",
         L"UsbPrintDevice::WriteBytes", quor::common::FaultStep::Send},
        {"read",
         [](UsbPrintDevice& device) {
             std::uint8_t buffer[64];
             device.ReadBytes(buffer, sizeof buffer);
         },
         L"Read", L"PrintDeviceReadException", L"Unable to read data from UsbPrint device",
         L"UsbPrintDevice::ReadBytes()", quor::common::FaultStep::Receive},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UsbTestChannel channel;
        UsbPrintDevice device(channel.DevicePath());
        // The open must come first, or the constructor would fail and neither transfer would be
        // reached.
        channel.Unplug();
        RecordingLogger log;

        const auto started = std::chrono::steady_clock::now();
        const auto raised = RaisedBy([&] { c.transfer(device); });
        EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);

        ASSERT_TRUE(raised.has_value());
        EXPECT_EQ(raised->name, c.name);
        EXPECT_EQ(raised->message, c.message);
        EXPECT_EQ(raised->source, c.source);
        // The fault travels as its value: the step, and a system error or a hang-up.
        EXPECT_EQ(raised->fault.step, c.step);
        EXPECT_TRUE(raised->fault.kind == quor::common::FaultKind::SystemError ||
                    raised->fault.kind == quor::common::FaultKind::HungUp)
            << static_cast<int>(raised->fault.kind);
        ASSERT_EQ(log.Errors().size(), 2u);
        // rfind with position 0 asks whether the line starts with this text. The reason after it
        // is left open, just as two kinds of fault are accepted above.
        EXPECT_EQ(log.Errors()[0].rfind(L"UsbPrintDevice::" + c.logName + L"(" +
                                            channel.DevicePath() + L") failed: ",
                                        0),
                  0u)
            << testing::PrintToString(log.Errors()[0]);
        EXPECT_EQ(log.Errors()[1], c.source + L": " + c.name + L": " + c.message);
    }
}

// The reply's 10000 ms run from the write across every read of the reply: a reply that has
// used up nearly all of them gets only the rest, and the next write starts them again.
TEST(UsbDeviceReply, EveryReadOfAReplySharesTheTimeFromItsWrite)
{
    UsbTestChannel channel;
    tp7xx::test::ClockedTransport<UsbPrintDevice> device(channel.DevicePath());
    RecordingLogger log;
    std::uint8_t buffer[64] = {};

    EXPECT_EQ(device.Write({0x1b, 0x41, 0x00}), 3u);
    channel.SendToDevice({0x01});
    EXPECT_EQ(device.ReadBytes(buffer, sizeof buffer), 1u);

    // 9950 of the 10000 ms count as used, so the read has about 50 ms left. The elapsed time is
    // taken from the real clock: under 5 s means that the read got only the rest, where a fresh
    // limit would have taken 10 s.
    device.shift = 9950ms;
    const auto started = std::chrono::steady_clock::now();
    const auto raised = RaisedBy([&] { device.ReadBytes(buffer, sizeof buffer); });
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << "a new 10000 ms were given";
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->message, L"Unable to read data from UsbPrint device, timeout");
    EXPECT_EQ(raised->source, L"UsbPrintDevice::ReadBytes()");
    EXPECT_EQ(raised->fault.step, quor::common::FaultStep::Receive);
    EXPECT_EQ(raised->fault.kind, quor::common::FaultKind::TimedOut);
    EXPECT_EQ(log.Errors(),
              (std::vector<std::wstring>{
                  L"UsbPrintDevice::Read(" + channel.DevicePath() + L") failed: timeout",
                  L"UsbPrintDevice::ReadBytes(): PrintDeviceReadException: Unable to read data "
                  L"from UsbPrint device, timeout"}));

    // This write starts the limit anew. With 9000 ms added after it, 1000 ms remain, and the reply
    // sent after 200 ms is in time. Counted from the first write, the time would long have run
    // out.
    EXPECT_EQ(device.Write({0x1b, 0x41, 0x00}), 3u);
    channel.TakeWritten();
    device.shift += 9000ms;
    std::thread printer([&] {
        std::this_thread::sleep_for(200ms);
        channel.SendToDevice({0x02});
    });
    EXPECT_EQ(device.ReadBytes(buffer, sizeof buffer), 1u);
    printer.join();
}

TEST(UsbDeviceOpen, AMissingPathRaisesAConnectionErrorWithBothLines)
{
    RecordingLogger log;
    const std::wstring path = UsbTestChannel::MissingDevicePath();

    const auto raised = RaisedBy([&] { UsbPrintDevice device(path); });

    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->name, L"PrintDeviceConnectionException");
    EXPECT_EQ(raised->message, L"Unable to open UsbPrint device for writing");
    EXPECT_EQ(raised->source, L"UsbPrintDevice()");
    // The fault is compared as a whole, so the system's error number has to match as well as the
    // step and the kind.
    const quor::common::Fault refused{
        quor::common::FaultStep::Connect, quor::common::FaultKind::Refused,
        static_cast<std::int32_t>(UsbTestChannel::MissingDeviceError())};
    EXPECT_EQ(raised->fault, refused);
    const std::wstring reason = Win32Error::GetWin32ErrorText(UsbTestChannel::MissingDeviceError());
    // An empty reason would let the log comparison below pass without any explanation in the line.
    ASSERT_FALSE(reason.empty());
    EXPECT_EQ(log.Errors(),
              (std::vector<std::wstring>{
                  L"UsbPrintDevice::UsbPrintDevice(" + path + L") failed: " + reason,
                  L"UsbPrintDevice(): PrintDeviceConnectionException: Unable to open UsbPrint "
                  L"device for writing"}));
    // A constructor that throws leaves no object to destroy, so the destructor and its warning
    // about closing play no part here.
    EXPECT_TRUE(log.Warnings().empty());
}

TEST(UsbDeviceClose, DestroyingTheDeviceClosesBothHandlesWithoutWarnings)
{
    RecordingLogger log;
    UsbTestChannel channel;
    {
        UsbPrintDevice device(channel.DevicePath());
        const Bytes data = Pattern(3);
        device.WriteBytes(data.data(), data.size());
        EXPECT_EQ(channel.TakeWritten(), data);
        // Asked while the device is still open, to show that the same question after the block is
        // answered by the destructor's work.
        EXPECT_FALSE(channel.DeviceHandlesClosed());
    }
    EXPECT_TRUE(channel.DeviceHandlesClosed());
    // The whole log is checked and not only the warnings: opening, writing and closing without
    // trouble leave no line at all.
    EXPECT_TRUE(log.lines.empty());
}

} // namespace
