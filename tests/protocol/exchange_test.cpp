#include "protocol_fixture.h"

#include "fakes/raised_error.h"

#include "common/exception.h"
#include "lcl/tp_exception.h"

#include <algorithm>
#include <functional>

using namespace tp7xx::test;
using quor::common::PrintDeviceReadException;
using quor::lcl::PrinterBuzyException;
using quor::lcl::TPException;

namespace {

using ExchangeTest = ProtocolTest;

// A transport whose every read takes its time on the test clock before it hands out what the
// wire has.
class SlowTransport : public FakePrintDevice {
public:
    SlowTransport(FakeWire& wire, std::uint32_t msPerRead)
        : FakePrintDevice(wire, L"slow"), msPerRead(msPerRead)
    {
    }
    std::vector<std::uint8_t> Read(std::uint64_t bufSize) override
    {
        FakeClock::Instance().Advance(msPerRead);
        return FakePrintDevice::Read(bufSize);
    }

private:
    std::uint32_t msPerRead;
};

} // namespace

TEST_F(ExchangeTest, ReadDataJoinsPiecesAndAsksOnlyForWhatIsMissing)
{
    TestDevice device(wire);
    const Bytes reply = Sequence(32);
    wire.QueueReplyInPieces(reply, {20, 12});
    FakePrintDevice transport(wire, L"usb-path");
    Bytes buffer{0xEE, 0xEE}; // former content is dropped

    device.ReadData(transport, buffer, 32);

    EXPECT_EQ(buffer, reply);
    EXPECT_EQ(wire.readRequests, (std::vector<std::uint64_t>{32, 12}));
}

TEST_F(ExchangeTest, ReadDataIsBoundedByTimeFromItsStart)
{
    // Each read takes `msPerRead` on the test clock and hands out the next scripted piece (an
    // empty piece, or none left: a read that brings nothing).
    struct Case {
        const char* name;
        std::uint32_t msPerRead;
        std::vector<Bytes> pieces;
        const wchar_t* error; // the message, or null when the reply is complete
    };
    const Case cases[] = {
        {"nothing ever arrives",
         0,
         {},
         L"no complete reply within 10000 ms; 0 of 32 bytes arrived"},
        {"one byte every 900 ms", 900, std::vector<Bytes>(32, Bytes{0x55}),
         L"no complete reply within 10000 ms; 12 of 32 bytes arrived"},
        {"half, then silence",
         0,
         {Bytes(16, 0x55)},
         L"no complete reply within 10000 ms; 16 of 32 bytes arrived"},
        {"empty reads for 5 s, then the rest", 0,
         [] {
             std::vector<Bytes> pieces{Bytes(5, 0x55)};
             pieces.insert(pieces.end(), 500, Bytes{});
             pieces.push_back(Bytes(27, 0x55));
             return pieces;
         }(),
         nullptr},
        {"silent for 9.9 s, then all of it", 9900, {Bytes(32, 0x55)}, nullptr},
    };
    struct Reader {
        const char* name;
        std::function<void(FakeWire&, FakePrintDevice&, Bytes&)> read;
        const wchar_t* source;
    };
    const Reader readers[] = {
        {"usb", [](FakeWire& w, FakePrintDevice& t, Bytes& b) { TestDevice(w).ReadData(t, b, 32); },
         L"TpDevice::ReadData()"},
        {"network",
         [](FakeWire& w, FakePrintDevice& t, Bytes& b) { TestNetworkDevice(w).ReadData(t, b, 32); },
         L"TpNetworkDevice::ReadData()"},
    };
    for (const auto& reader : readers) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(reader.name) + ": " + c.name);
            FakeWire local;
            local.replyPieces.assign(c.pieces.begin(), c.pieces.end());
            FakeClock::Instance().Reset();
            SlowTransport transport(local, c.msPerRead);
            Bytes buffer;

            const auto raised = RaisedBy([&] { reader.read(local, transport, buffer); });

            if (c.error == nullptr) {
                EXPECT_FALSE(raised);
                EXPECT_EQ(buffer, Bytes(32, 0x55));
                EXPECT_LT(FakeClock::Instance().Elapsed(), 10000);
                continue;
            }
            ASSERT_TRUE(raised);
            EXPECT_EQ(raised->name, L"PrintDeviceReadException");
            EXPECT_EQ(raised->message, c.error);
            EXPECT_EQ(raised->source, reader.source);
            EXPECT_EQ(TakeErrors(),
                      std::vector<std::wstring>{std::wstring(reader.source) +
                                                L": PrintDeviceReadException: " + c.error});
            // Given up at the bound, not one read later than needed.
            EXPECT_GE(FakeClock::Instance().Elapsed(), 10000);
            EXPECT_LE(FakeClock::Instance().Elapsed(), 10000LL + std::max(c.msPerRead, 10u));
        }
    }
}

TEST_F(ExchangeTest, EmptyReadsAreRetriedAfterAShortPause)
{
    TestDevice device(wire);
    wire.QueueReply(Sequence(5));
    wire.QueueSilence(2);
    wire.QueueReply(Sequence(27, 5));
    FakePrintDevice transport(wire, L"usb-path");
    FakeJournal::Clear();
    Bytes buffer;

    device.ReadData(transport, buffer, 32);

    EXPECT_EQ(buffer, Sequence(32));
    EXPECT_EQ(wire.readRequests, (std::vector<std::uint64_t>{32, 27, 27, 27}));
    EXPECT_EQ(Journal(), (std::vector<std::string>{"pause 10", "pause 10"}));
}

TEST_F(ExchangeTest, ShortWriteRaisesWithBothCountsAndReleasesTransportThenLock)
{
    struct Case {
        const char* name;
        std::function<void(FakeWire&)> run;
        const wchar_t* line;
        std::vector<std::string> journal;
    };
    const Case cases[] = {
        {"usb",
         [](FakeWire& w) { TestDevice(w).GetStatus(); },
         L"TpDevice::WriteData(): TPException: could not write 3 bytes; only 0 bytes were written",
         {"lock Queue 5000", "open usb-path", "write 1B 41 00", "close", "unlock"}},
        {"network",
         [](FakeWire& w) { TestNetworkDevice(w).GetStatus(); },
         L"TpNetworkDevice::WriteData(): TPException: could not write 3 bytes; only 0 bytes were "
         L"written",
         {"lock NetQueue 5000", "open 127.0.0.40", "write 1B 41 00", "close", "unlock"}},
        // The block never follows a header that did not go out whole, and there is no pause.
        {"firmware header",
         [](FakeWire& w) {
             TestDevice(w).WriteFwData(250, Bytes{0xAA, 0xBB}, 258);
         },
         L"TpDevice::WriteData(): TPException: could not write 14 bytes; only 0 bytes were "
         L"written",
         {"lock Queue 5000", "open usb-path", "write 1B 52 0A 01 00 F0 02 01 00 00 02 00 00 00",
          "close", "unlock"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWire local;
        local.shortWrite = std::make_pair(std::size_t{0}, std::uint64_t{0});
        FakeJournal::Clear();

        EXPECT_THROW(c.run(local), TPException);

        EXPECT_EQ(TakeErrors(), std::vector<std::wstring>{c.line});
        EXPECT_EQ(Journal(), c.journal);
        EXPECT_TRUE(local.readRequests.empty());
    }
}

TEST_F(ExchangeTest, ShortWriteInTheMiddleOfAnOperationNamesItsOwnFrame)
{
    TestDevice device(wire);
    wire.QueueReply(StatusReply(Idle));
    wire.shortWrite = std::make_pair(std::size_t{1}, std::uint64_t{40});

    EXPECT_THROW(device.SetNetworkConfiguration(Bytes(61, 0)), TPException);

    EXPECT_EQ(TakeErrors(), std::vector<std::wstring>{
                                L"TpDevice::WriteData(): TPException: could not write 67 bytes; "
                                L"only 40 bytes were written"});
    EXPECT_EQ(Journal().back(), "unlock");
    EXPECT_EQ(Journal()[Journal().size() - 2], "close");
}

TEST_F(ExchangeTest, GetStatusIsOneLockedRequestWithoutCheckOrEnd)
{
    const Bytes record = Sequence(32, 0x01); // byte 0 = 1: printing, answered all the same
    Bytes longer = record;
    longer.push_back(0x99); // a byte beyond the record is no part of it
    wire.QueueReplyInPieces(longer, {7, 26});

    EXPECT_EQ(TestDevice(wire).GetStatus(), record);

    EXPECT_EQ(Journal(), (std::vector<std::string>{"lock Queue 5000", "open usb-path",
                                                   "write 1B 41 00", "close", "unlock"}));
}

TEST_F(ExchangeTest, NetworkGetStatusIsTheSameExchangeOverItsOwnTransport)
{
    wire.QueueReply(Sequence(32));

    EXPECT_EQ(TestNetworkDevice(wire).GetStatus(), Sequence(32));

    EXPECT_EQ(Journal(), (std::vector<std::string>{"lock NetQueue 5000", "open 127.0.0.40",
                                                   "write 1B 41 00", "close", "unlock"}));
}

TEST_F(ExchangeTest, BusyLockOpensNothing)
{
    FakeLock::Busy() = true;

    EXPECT_THROW(TestDevice(wire).GetStatus(), PrinterBuzyException);
    EXPECT_THROW(TestNetworkDevice(wire).SendPrintData(Bytes{1, 2, 3}), PrinterBuzyException);

    EXPECT_EQ(TakeErrors(),
              std::vector<std::wstring>(
                  2, L"FakeLock::FakeLock(): PrinterBuzyException: fake lock is busy"));
    EXPECT_EQ(wire.opened, 0);
    EXPECT_TRUE(wire.writes.empty());
}

TEST_F(ExchangeTest, EndExchangeWritesOnlyEscQ)
{
    FakePrintDevice transport(wire, L"usb-path");
    EXPECT_TRUE(TestDevice(wire).EndExchange(transport));
    EXPECT_TRUE(TestNetworkDevice(wire).EndExchange(transport));
    EXPECT_EQ(wire.writes, (std::vector<Bytes>{{0x1B, 0x51}, {0x1B, 0x51}}));
    EXPECT_TRUE(wire.readRequests.empty());
}

// A callback registered for one write must not report the frames after it, whichever device
// class wrote it; a write cut short raises first and leaves the transport as it was.
TEST_F(ExchangeTest, BothDevicesDropTheProgressCallbackAfterAFullWriteOnly)
{
    FakePrintDevice transport(wire, L"usb-path");
    TestDevice usb(wire);
    TestNetworkDevice network(wire);
    usb.WriteData(transport, Bytes{0x1B, 0x51});
    EXPECT_EQ(wire.deregisterCalls, 1);
    network.WriteData(transport, Bytes{0x1B, 0x51});
    EXPECT_EQ(wire.deregisterCalls, 2);
    usb.WriteData(transport, quor::lcl::commands::EndOfExchange());
    network.WriteData(transport, quor::lcl::commands::StatusRequest(0));
    EXPECT_EQ(wire.deregisterCalls, 4);

    wire.shortWrite = std::make_pair(std::size_t{4}, std::uint64_t{1});
    EXPECT_THROW(usb.WriteData(transport, Bytes{0x1B, 0x51}), TPException);
    wire.shortWrite = std::make_pair(std::size_t{5}, std::uint64_t{0});
    EXPECT_THROW(network.WriteData(transport, Bytes{0x1B, 0x51}), TPException);
    EXPECT_EQ(wire.deregisterCalls, 4);
    EXPECT_EQ(TakeErrors().size(), 2u);
}

TEST_F(ExchangeTest, OwnTransportsAreMadeFromThePathAndTheAddress)
{
    using UsbDevice = quor::lcl::TpDevice<FakePrintDevice, FakeLock>;
    using NetworkDevice = quor::lcl::TpNetworkDevice<FakePrintDevice, FakeLock>;
    wire.QueueReply(Sequence(32));
    wire.QueueReply(Sequence(32));

    UsbDevice(UsbPrinter()).GetStatus();
    NetworkDevice(NetworkPrinter(), L"::1").GetStatus();

    EXPECT_EQ(Journal()[1], "open usb-path");
    EXPECT_EQ(Journal()[6], "open ::1");
}

TEST_F(ExchangeTest, ConstructingAndDestroyingADeviceDoesNoIo)
{
    {
        TestDevice usb(wire);
        TestNetworkDevice network(wire);
        EXPECT_EQ(usb.GetDeviceInfo().printerName, L"Queue");
        EXPECT_EQ(usb.GetDeviceInfo().usbPrintDevicePath, L"usb-path");
    }
    EXPECT_TRUE(Journal().empty());
}
