#include "protocol_fixture.h"

#include "common/exception.h"
#include "lcl/tp_exception.h"

using namespace tp7xx::test;
using quor::common::PrintDeviceReadException;
using quor::lcl::PrinterBuzyException;
using quor::lcl::TPException;

namespace {

using ExchangeTest = ProtocolTest;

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

TEST_F(ExchangeTest, ReadDataGivesUpAfterAHundredEmptyReadsInARow)
{
    TestDevice device(wire);
    wire.QueueReply(Sequence(5));
    wire.QueueSilence(99); // not enough to give up: the next piece still counts
    wire.QueueReply(Sequence(5));
    FakePrintDevice transport(wire, L"usb-path");
    Bytes buffer;

    EXPECT_THROW(device.ReadData(transport, buffer, 32), PrintDeviceReadException);

    EXPECT_EQ(wire.readRequests.size(), 1u + 99u + 1u + 100u);
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0],
              L"TpDevice::ReadData(): PrintDeviceReadException: no reply bytes in 100 reads "
              L"in a row; 10 of 32 bytes arrived");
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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWire local;
        local.shortWrite = std::make_pair(std::size_t{0}, std::uint64_t{0});
        FakeJournal::Clear();
        log.Clear();

        EXPECT_THROW(c.run(local), TPException);

        EXPECT_EQ(log.Errors(), std::vector<std::wstring>{c.line});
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

    EXPECT_EQ(log.Errors(), std::vector<std::wstring>{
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

TEST_F(ExchangeTest, OnlyTheUsbDeviceDropsTheProgressCallbackAfterAFullWrite)
{
    FakePrintDevice transport(wire, L"usb-path");
    TestDevice(wire).WriteData(transport, Bytes{0x1B, 0x51});
    EXPECT_EQ(wire.deregisterCalls, 1);
    TestNetworkDevice(wire).WriteData(transport, Bytes{0x1B, 0x51});
    EXPECT_EQ(wire.deregisterCalls, 1);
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
