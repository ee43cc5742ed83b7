#include "common/tcp_print_device.h"

#include "common/exception.h"
#include "common/win32_error.h"
#include "fakes/clocked_transport.h"
#include "fakes/open_handles.h"
#include "fakes/raised_error.h"
#include "fakes/recording_logger.h"
#include "fakes/loopback_printer.h"
#include "fakes/shared_endpoint.h"
#include "fakes/test_addresses.h"
#include "tcp/time_out_message.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <numeric>
#include <optional>
#include <thread>

namespace {

using quor::common::Fault;
using quor::common::FaultKind;
using quor::common::FaultStep;
using quor::common::TcpPrintDevice;
using tp7xx::test::Bytes;
using tp7xx::test::ExpectNoHandleLeft;
using tp7xx::test::ListenWhenFree;
using tp7xx::test::LoopbackPrinter;
using tp7xx::test::PeerConnection;
using tp7xx::test::Raised;
using tp7xx::test::RaisedBy;
using tp7xx::test::RecordingLogger;
using tp7xx::test::TestAddress;
using tp7xx::test::TimedOutMessage;
using tp7xx::test::WideTestAddress;
using namespace std::chrono_literals;

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// Counts 1, 2, 3 and on, wrapping from 255 to 0, so neighbouring bytes differ and a dropped or
// swapped byte shows in a comparison.
Bytes Sequence(std::size_t count)
{
    Bytes bytes(count);
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{1});
    return bytes;
}

// What the printer saw of one connection on which the client wrote one frame.
struct WriteOutcome {
    std::uint64_t returned = 0;
    Bytes wire;
};

// The inner scope closes the device, which ends ReceiveUntilClosed() in the script. Only then can
// Finish() return, and only after it is the wire copy complete; joining while the device was still
// open would leave the script waiting for the close.
WriteOutcome WriteOneFrame(const std::string& address, const Bytes& frame)
{
    WriteOutcome outcome;
    LoopbackPrinter printer(address);
    printer.Serve([&](PeerConnection& peer) { outcome.wire = peer.ReceiveUntilClosed(); });
    {
        TcpPrintDevice device(Wide(address));
        outcome.returned = device.Write(frame);
    }
    printer.Finish();
    return outcome;
}

// A status request through a device opened on `text`, to a printer that answers AA BB: what the
// printer received.
Bytes AskedOnce(LoopbackPrinter& printer, const std::wstring& text)
{
    Bytes wire;
    printer.Serve([&](PeerConnection& peer) {
        wire = peer.Receive(3);
        peer.Send({0xAA, 0xBB});
        peer.ReceiveUntilClosed();
    });
    {
        TcpPrintDevice device(text);
        EXPECT_EQ(device.Write({0x1B, 0x41, 0x00}), 3u);
        EXPECT_EQ(device.Read(2), (Bytes{0xAA, 0xBB}));
    }
    printer.Finish();
    return wire;
}

TEST(TcpPrintDevice, FramesGoOutWithTheFramingByteAndShortFramesStayHome)
{
    struct Case {
        std::size_t frame;
        std::size_t onWire;
        std::uint64_t returned;
    };
    const Case cases[] = {
        {1, 0, 0},       // a single byte is never sent
        {2, 2, 2},       // the smallest frame that is
        {63, 63, 63},    //
        {64, 65, 64},    // a whole packet gets its trailing zero
        {128, 129, 128}, //
        {129, 129, 129},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        const Bytes frame = Sequence(c.frame);
        const WriteOutcome outcome = WriteOneFrame(TestAddress(10), frame);
        EXPECT_EQ(outcome.returned, c.returned);
        Bytes expected(frame.begin(), frame.begin() + std::min(c.onWire, frame.size()));
        if (c.onWire > frame.size()) {
            expected.push_back(0x00);
        }
        EXPECT_EQ(outcome.wire, expected);
    }
}

TEST(TcpPrintDevice, LargeFramesArriveWhole)
{
    // Far more than the socket buffers hold: the transport must keep sending until all is out,
    // also when the frame and its framing byte leave as two pieces of one send.
    for (const std::size_t size : {6 * 1024 * 1024 + 7, 6 * 1024 * 1024}) {
        SCOPED_TRACE(size);
        const Bytes frame = Sequence(size);
        const WriteOutcome outcome = WriteOneFrame(TestAddress(11), frame);
        EXPECT_EQ(outcome.returned, frame.size());
        Bytes expected = frame;
        if (size % 64 == 0) {
            expected.push_back(0x00);
        }
        EXPECT_TRUE(outcome.wire == expected) << "received " << outcome.wire.size() << " bytes";
    }
}

TEST(TcpPrintDevice, ReadReturnsExactlyTheRequestedCountFromPieces)
{
    const Bytes reply = Sequence(23);
    LoopbackPrinter printer(TestAddress(12));
    printer.Serve([&](PeerConnection& peer) {
        const std::size_t pieces[] = {5, 7, 8, 3};
        std::size_t offset = 0;
        for (const std::size_t piece : pieces) {
            peer.Send(Bytes(reply.begin() + offset, reply.begin() + offset + piece));
            offset += piece;
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        peer.ReceiveUntilClosed();
    });
    TcpPrintDevice device(WideTestAddress(12));
    EXPECT_EQ(device.Read(20), Bytes(reply.begin(), reply.begin() + 20));
    EXPECT_EQ(device.Read(3), Bytes(reply.begin() + 20, reply.end()));
    EXPECT_TRUE(device.Read(0).empty());
}

TEST(TcpPrintDevice, ReplyCutShortByThePrinterIsAReadErrorNotPaddedData)
{
    RecordingLogger log;
    LoopbackPrinter printer(TestAddress(13));
    printer.Serve([](PeerConnection& peer) {
        peer.Send(Sequence(12));
        peer.Close();
    });
    TcpPrintDevice device(WideTestAddress(13));
    const auto raised = RaisedBy([&] { device.Read(20); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->name, L"PrintDeviceReadException");
    EXPECT_EQ(raised->message, L"connection closed by the printer after 12 of 20 bytes");
    EXPECT_EQ(raised->source, L"TcpPrintDevice::WriteBytes");
    const Fault closed{FaultStep::Receive, FaultKind::ClosedByPrinter, 0, 12, 20};
    EXPECT_EQ(raised->fault, closed);
    EXPECT_EQ(log.Errors(), std::vector<std::wstring>{L"TcpPrintDevice::WriteBytes: "
                                                      L"PrintDeviceReadException: connection "
                                                      L"closed by the printer after 12 of 20 "
                                                      L"bytes"});
}

TEST(TcpPrintDevice, RefusedConnectionIsAConnectionErrorWithTheSystemText)
{
    RecordingLogger log;
    const auto raised = RaisedBy([] { TcpPrintDevice device(WideTestAddress(14)); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->name, L"PrintDeviceConnectionException");
    EXPECT_EQ(raised->source, L"TcpPrintDevice::TcpPrintDevice()");
    const std::wstring refused = quor::common::ErrorAsString(tp7xx::test::ConnectionRefusedError());
    EXPECT_FALSE(refused.empty());
    EXPECT_EQ(raised->message, refused);
    EXPECT_EQ(raised->fault.step, FaultStep::Connect);
    EXPECT_EQ(raised->fault.kind, FaultKind::Refused);
    EXPECT_EQ(raised->fault.systemError, tp7xx::test::ConnectionRefusedError());
    EXPECT_EQ(log.Errors(), std::vector<std::wstring>{L"TcpPrintDevice::TcpPrintDevice(): "
                                                      L"PrintDeviceConnectionException: " +
                                                      refused});
}

// A connection that cannot be made gives back its socket (and the socket library's start-up).
TEST(TcpPrintDevice, AFailedConnectionLeavesNoSocket)
{
    for (const std::wstring& address :
         {WideTestAddress(14), std::wstring(L"127.0.0.300"), std::wstring(L"::g")}) {
        SCOPED_TRACE(testing::PrintToString(address));
        ExpectNoHandleLeft(
            [&] { EXPECT_TRUE(RaisedBy([&] { TcpPrintDevice device(address); }).has_value()); });
    }
}

TEST(TcpPrintDevice, RejectedAddressTextConnectsNowhere)
{
    // Nobody accepts on this listener: a connection attempt would wait in its queue.
    const std::wstring address = WideTestAddress(15); // 127.A.B.15
    const std::wstring block = address.substr(0, address.rfind(L'.') + 1);
    LoopbackPrinter printer(TestAddress(15));
    const std::wstring texts[] = {
        block + L"300", L"1.2.3", address + L" ", block + L"015x",
        // Shorthand, octal and hex forms some parsers read as another address.
        L"127.1", L"0x7f" + address.substr(3), block + L"015",
        address + std::wstring(L"\0junk", 5), // would name .15 if cut at the zero
    };
    for (const std::wstring& text : texts) {
        SCOPED_TRACE(testing::PrintToString(text));
        RecordingLogger log;
        const auto raised = RaisedBy([&] { TcpPrintDevice device(text); });
        ASSERT_TRUE(raised.has_value());
        EXPECT_EQ(raised->name, L"PrintDeviceConnectionException");
        EXPECT_EQ(raised->source, L"TcpPrintDevice::TcpPrintDevice()");
        EXPECT_EQ(raised->message,
                  L"invalid printer address '" + std::wstring(text.c_str()) + L"'");
        EXPECT_EQ(raised->fault.kind, FaultKind::InvalidAddress);
        EXPECT_EQ(log.Errors().size(), 1u);
        EXPECT_FALSE(printer.HasPendingConnection());
    }
    // The check above can see a connection: a valid text leaves one waiting.
    TcpPrintDevice device(address);
    EXPECT_TRUE(printer.HasPendingConnection());
}

TEST(TcpPrintDevice, IPv6TextsTakeTheIPv6Path)
{
    // Port 9100 of ::1 is the machine's: keep it short.
    auto printer = ListenWhenFree([] { return std::make_unique<LoopbackPrinter>("::1"); });
    // Rejected texts of either family connect nowhere: a rejected IPv6 text would otherwise
    // reach :: (here).
    for (const std::wstring text : {L"", L"x", L"::g", L"1::2::3"}) {
        SCOPED_TRACE(testing::PrintToString(text));
        const auto raised = RaisedBy([&] { TcpPrintDevice device(text); });
        ASSERT_TRUE(raised.has_value());
        EXPECT_EQ(raised->message, L"invalid printer address '" + text + L"'");
        EXPECT_FALSE(printer->HasPendingConnection());
    }
    EXPECT_EQ(AskedOnce(*printer, L"::1"), (Bytes{0x1B, 0x41, 0x00}));
}

// An IPv4 address written as IPv6, as "[::ffff:127.0.0.24]" gives it, is that printer on every
// system.
TEST(TcpPrintDevice, AnIPv4AddressWrittenAsIPv6ReachesThatPrinter)
{
    LoopbackPrinter printer(TestAddress(24));
    EXPECT_EQ(AskedOnce(printer, L"::ffff:" + WideTestAddress(24)), (Bytes{0x1B, 0x41, 0x00}));
}

TEST(TcpPrintDevice, AnotherPortIsReachedOnlyWhenNamed)
{
    LoopbackPrinter printer(TestAddress(18), 4, 9101);
    Bytes wire;
    printer.Serve([&](PeerConnection& peer) {
        wire = peer.Receive(3);
        peer.Send({0x5A});
        peer.ReceiveUntilClosed();
    });
    // Nothing listens on 9100 there: the one-argument form must not find the printer.
    const auto refused = RaisedBy([] { TcpPrintDevice device(WideTestAddress(18)); });
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->name, L"PrintDeviceConnectionException");
    {
        TcpPrintDevice device(WideTestAddress(18), 9101);
        EXPECT_EQ(device.Write({0x1B, 0x41, 0x00}), 3u);
        EXPECT_EQ(device.Read(1), Bytes{0x5A});
    }
    printer.Finish();
    EXPECT_EQ(wire, (Bytes{0x1B, 0x41, 0x00}));

    RecordingLogger log;
    const auto noPort = RaisedBy([] { TcpPrintDevice device(WideTestAddress(18), 0); });
    ASSERT_TRUE(noPort.has_value());
    EXPECT_EQ(noPort->name, L"PrintDeviceConnectionException");
    EXPECT_EQ(noPort->source, L"TcpPrintDevice::TcpPrintDevice()");
    EXPECT_EQ(noPort->message, L"invalid printer port 0");
}

TEST(TcpPrintDevice, ResetConnectionFailsWritesAndReadsWithTheirDisplayNames)
{
    LoopbackPrinter printer(TestAddress(16));
    printer.Serve([](PeerConnection& peer) { peer.Reset(); });
    TcpPrintDevice device(WideTestAddress(16));
    printer.Finish();

    RecordingLogger log;
    // The reset may still be on its way when the first bytes are handed to the system.
    std::optional<Raised> raised;
    for (int attempt = 0; attempt < 100 && !raised; ++attempt) {
        raised = RaisedBy([&] { device.Write(Sequence(100)); });
        if (!raised) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->name, L"UsbPrintDeviceWriteException");
    EXPECT_EQ(raised->source, L"TcpPrintDevice::WriteBytesToSocket");
    EXPECT_FALSE(raised->message.empty());
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0],
              L"TcpPrintDevice::WriteBytesToSocket: UsbPrintDeviceWriteException: " +
                  raised->message);

    const auto readFailure = RaisedBy([&] { device.Read(4); });
    ASSERT_TRUE(readFailure.has_value());
    EXPECT_EQ(readFailure->name, L"PrintDeviceReadException");
    EXPECT_EQ(readFailure->source, L"TcpPrintDevice::WriteBytes");
}

// The reply's 10000 ms run from the write across every receive of the reply: a reply that has
// used up nearly all of them gets only the rest, and the next write starts them again.
TEST(TcpPrintDevice, AReplyHasItsTimeFromTheWriteNotFromEachReceive)
{
    std::promise<void> timedOut;
    LoopbackPrinter printer(TestAddress(19));
    printer.Serve([&](PeerConnection& peer) {
        peer.Receive(3);
        peer.Send(Sequence(5));
        timedOut.get_future().wait();
        peer.Receive(3);
        std::this_thread::sleep_for(200ms);
        peer.Send(Sequence(20));
        peer.ReceiveUntilClosed();
    });
    tp7xx::test::ClockedTransport<TcpPrintDevice> device(WideTestAddress(19));
    RecordingLogger log;

    EXPECT_EQ(device.Write({0x1B, 0x41, 0x00}), 3u);
    std::this_thread::sleep_for(50ms); // the first five bytes are there
    device.shift = 9950ms;
    const auto started = std::chrono::steady_clock::now();
    const auto raised = RaisedBy([&] { device.Read(20); });
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << "a new 10000 ms were given";
    timedOut.set_value();
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->name, L"PrintDeviceReadException");
    // The printer answered, in part: that is said, never "timed out" alone.
    EXPECT_EQ(raised->message, L"no complete reply within 10000 ms; 5 of 20 bytes arrived");
    EXPECT_EQ(raised->source, L"TcpPrintDevice::WriteBytes");
    EXPECT_EQ(log.Errors().size(), 1u);

    EXPECT_EQ(device.Write({0x1B, 0x41, 0x00}), 3u);
    device.shift += 9000ms;
    EXPECT_EQ(device.Read(20), Sequence(20));
}

TEST(TcpPrintDevice, ProgressCallbacksAreIgnoredAndNothingIsChunked)
{
    LoopbackPrinter printer(TestAddress(17));
    printer.Serve([](PeerConnection& peer) { peer.ReceiveUntilClosed(); });
    TcpPrintDevice device(WideTestAddress(17));
    bool called = false;
    device.RegisterWriteProgressCallback([&] { called = true; });
    EXPECT_EQ(device.Write(Sequence(5000)), 5000u);
    device.DeregisterWriteProgressCallback();
    EXPECT_FALSE(called);
    EXPECT_EQ(device.GetBufferChunkSize(), 0u);
}

} // namespace
