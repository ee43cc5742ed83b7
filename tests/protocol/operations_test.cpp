// Every operation against printers in each state: what goes on the wire, which readiness check
// and pause run first (pauses are journaled, never slept), and what the operation returns.
#include "protocol_fixture.h"

#include <functional>
#include <map>

using namespace tp7xx::test;

namespace {

// Crosses a table of device operations with four printer states and compares the full journal of
// each run, from lock to unlock, with one put together from parts. StatusAnswers scripts what the
// printer replies, Expected says which queries and pauses that causes and whether the check
// passes, and the Operation row adds the command and the returned value. The tests after the table
// look closer at single pieces: cutting and decoding replies, the two readiness checks, the status
// query and the firmware header. Replies are consumed in the order they are queued, so status
// answers must go in before the reply to the command.
const std::string Status = "write 1B 41 01";

// The number is the pause in milliseconds before the second query. IsIdleOnce asks a single time
// and does not pause.
enum class Check { None, WaitWhilePrinting, IsIdleRetry3000, IsIdleRetry5000, IsIdleOnce };

// PrintingThenIdle separates the checks that ask again from the one that does not: it passes the
// former and fails IsIdleOnce.
enum class Printer { Idle, StaysPrinting, InError, PrintingThenIdle };

// The journal holds just the status queries and pauses; the lock, open and command lines are added
// by the test.
struct CheckOutcome {
    std::vector<std::string> journal;
    bool passes;
};

// What each check does in each printer state.
CheckOutcome Expected(Check check, Printer printer)
{
    const std::vector<std::string> once{Status};
    // The journal of a check that asks again: query, pause, query. There is no third query,
    // whatever the second answer is.
    const auto twice = [](const char* pause) {
        return std::vector<std::string>{Status, pause, Status};
    };
    switch (check) {
    case Check::None:
        return {{}, true};
    case Check::WaitWhilePrinting:
        if (printer == Printer::Idle) {
            return {once, true};
        }
        // Any first answer but idle costs a pause and a second query, but then only a printer
        // still printing fails. A printer in error therefore passes here, while the IsIdle checks
        // below refuse it.
        return {twice("pause 3000"), printer != Printer::StaysPrinting};
    case Check::IsIdleRetry3000:
    case Check::IsIdleRetry5000:
        if (printer == Printer::Idle) {
            return {once, true};
        }
        // The second answer has to be idle, so an error that persists fails just as printing does.
        return {twice(check == Check::IsIdleRetry3000 ? "pause 3000" : "pause 5000"),
                printer == Printer::PrintingThenIdle};
    case Check::IsIdleOnce:
        // Without a second query, a printer that would be idle a moment later is still refused.
        return {once, printer == Printer::Idle};
    }
    return {};
}

// Byte 0 of each status reply, in order. The states that are not idle at first supply two answers,
// enough for a check that asks again; IsIdleOnce leaves the second one unread.
std::vector<std::uint8_t> StatusAnswers(Printer printer)
{
    switch (printer) {
    case Printer::Idle:
        return {Idle};
    case Printer::StaysPrinting:
        return {Printing, Printing};
    case Printer::InError:
        return {Error, Error};
    case Printer::PrintingThenIdle:
        return {Printing, Idle};
    }
    return {};
}

// Counts up from 0x40 to 0x7C, so a shifted, shortened or reordered record would not compare
// equal.
const Bytes NetworkRecord = Sequence(61, 0x40);

// One row of the table. The run callback turns whatever the operation returns into text, so that
// flags, records and byte vectors can share one comparison.
struct Operation {
    const char* name;
    Check check;
    std::size_t replyLength; // of the command itself; 0 when it has none
    std::function<std::string(FakeWire&)> run;
    // Expected only when the check passes; a printer that is not ready must see none of these
    // lines.
    std::vector<std::string> command; // the journal from the command on
    std::string whenSent;
    std::string whenNotReady;
};

// Tells only whether a record came back; its contents are checked in QueriesDecodeTheirReplies.
template <class T>
std::string Pointer(const std::unique_ptr<T>& p)
{
    return p ? "record" : "null";
}

std::string Flag(bool value) { return value ? "true" : "false"; }

std::string Size(const Bytes& bytes) { return std::to_string(bytes.size()) + " bytes"; }

const std::vector<Operation>& Operations()
{
    // The replies include what the device classes cut away: 67 bytes give a configuration of 61.
    // Rows with Check::None pass in all states, so their whenNotReady text is not used.
    static const std::vector<Operation> operations{
        {"GetNetworkConfiguration",
         Check::WaitWhilePrinting,
         67,
         [](FakeWire& w) { return Size(TestDevice(w).GetNetworkConfiguration()); },
         {"write 1B 57 04 00 00 70", "write 1B 51"},
         "61 bytes",
         "0 bytes"},
        {"SetNetworkConfiguration",
         Check::WaitWhilePrinting,
         0,
         [](FakeWire& w) { return Flag(TestDevice(w).SetNetworkConfiguration(NetworkRecord)); },
         {"write 1B 57 41 01 00 70 " + Hex(NetworkRecord), "write 1B 51"},
         "true",
         "false"},
        {"GetFirmwareVersion",
         Check::WaitWhilePrinting,
         48,
         [](FakeWire& w) { return Pointer(TestDevice(w).GetFirmwareVersion()); },
         {"write 1B 56", "write 1B 51"},
         "record",
         "null"},
        {"GetPbbConfiguration",
         Check::WaitWhilePrinting,
         40,
         [](FakeWire& w) { return Pointer(TestDevice(w).GetPbbConfiguration()); },
         {"write 1B 57 04 00 01 70", "write 1B 51"},
         "record",
         "null"},
        {"GetNfcTagData",
         Check::IsIdleRetry3000,
         64,
         [](FakeWire& w) { return Pointer(TestDevice(w).GetNfcTagData()); },
         {"write 1B 55", "write 1B 51"},
         "record",
         "null"},
        {"SendPrintData",
         Check::IsIdleRetry3000,
         0,
         [](FakeWire& w) {
             // The data itself contains 1B 51, the same bytes as the closing command. They must go
             // out unchanged, with the closing command still following as a write of its own.
             return Flag(TestDevice(w).SendPrintData(Bytes{0x10, 0x1B, 0x51, 0}));
         },
         {"write 10 1B 51 00", "write 1B 51"},
         "true",
         "false"},
        {"network SendPrintData",
         Check::IsIdleRetry5000,
         0,
         [](FakeWire& w) {
             // The same data as for the USB device; what differs is the 5000 ms pause in the
             // readiness check, the lock name and the opened address.
             return Flag(TestNetworkDevice(w).SendPrintData(Bytes{0x10, 0x1B, 0x51, 0}));
         },
         {"write 10 1B 51 00", "write 1B 51"},
         "true",
         "false"},
        {"SetPrintDensity",
         Check::IsIdleOnce,
         0,
         [](FakeWire& w) {
             // Only the low byte of 0x0105 is sent, as 05, and no 1B 51 follows. The call gives no
             // result to check, so the text is "done" in both cases and the journal alone shows
             // whether the command went out.
             TestDevice(w).SetPrintDensity(0x0105);
             return std::string("done");
         },
         {"write 1B 43 05"},
         "done",
         "done"},
        {"WriteFwData",
         Check::None,
         0,
         [](FakeWire& w) {
             // 250 is the pause between header and block. In the header, 0A is the block length 2
             // plus 8, 258 appears low byte first as 02 01 00 00, and the length follows as 02 00
             // 00 00.
             return Flag(TestDevice(w).WriteFwData(250, Bytes{0xAA, 0xBB}, 258));
         },
         {"write 1B 52 0A 01 00 F0 02 01 00 00 02 00 00 00", "pause 250", "write AA BB"},
         "true",
         "true"},
        {"SendPbbFw",
         Check::None,
         0,
         [](FakeWire& w) { return Flag(TestDevice(w).SendPbbFw(Bytes{}, 1)); },
         {"write 1B 52 08 01 00 F0 01 00 00 00 00 00 00 00", "pause 1000", "write "},
         "true",
         "true"},
    };
    return operations;
}

std::string LockOf(const Operation& operation)
{
    // rfind with position 0 can match only at the start, so this is a prefix test.
    // GetNetworkConfiguration contains "Network" further in and keeps the USB queue; a new row for
    // the network device needs a name that starts with "network".
    return std::string(operation.name).rfind("network", 0) == 0 ? "lock NetQueue 5000"
                                                                : "lock Queue 5000";
}

std::string OpenOf(const Operation& operation)
{
    return std::string(operation.name).rfind("network", 0) == 0 ? "open 127.0.0.40"
                                                                : "open usb-path";
}

using OperationsTest = ProtocolTest;

} // namespace

// The expected journal is put together before the operation runs. Each pair gets its own wire,
// because a refused operation leaves its queued reply unread and that would otherwise answer the
// next one.
TEST_F(OperationsTest, EachOperationInEachPrinterState)
{
    const std::map<Printer, const char*> printers{
        {Printer::Idle, "idle"},
        {Printer::StaysPrinting, "stays printing"},
        {Printer::InError, "in error"},
        {Printer::PrintingThenIdle, "printing, then idle"}};
    for (const auto& [printer, printerName] : printers) {
        for (const auto& operation : Operations()) {
            SCOPED_TRACE(std::string(operation.name) + ", printer " + printerName);
            FakeWire local;
            FakeJournal::Clear();
            // Operations without a check send no status query; a status reply queued for them
            // would be left over.
            if (operation.check != Check::None) {
                for (const auto byte0 : StatusAnswers(printer)) {
                    local.QueueReply(StatusReply(byte0));
                }
            }
            if (operation.replyLength > 0) {
                local.QueueReply(Bytes(operation.replyLength, 0));
            }
            const auto outcome = Expected(operation.check, printer);
            std::vector<std::string> journal{LockOf(operation), OpenOf(operation)};
            journal.insert(journal.end(), outcome.journal.begin(), outcome.journal.end());
            if (outcome.passes) {
                journal.insert(journal.end(), operation.command.begin(), operation.command.end());
            }
            // Expected whether or not the check passed: a refused operation must also close the
            // transport and release the lock.
            journal.insert(journal.end(), {"close", "unlock"});

            const std::string result = operation.run(local);

            EXPECT_EQ(Journal(), journal);
            EXPECT_EQ(result, outcome.passes ? operation.whenSent : operation.whenNotReady);
        }
    }
}

// The pieces of 6, 40 and 21 bytes add up to 67, so the operation has to go on reading until the
// reply is complete. A prefix of 0xEE shows that its content is not checked.
TEST_F(OperationsTest, NetworkConfigurationIsReplyBytesSixToSixtySix)
{
    wire.QueueReply(StatusReply(Idle));
    Bytes reply = NetworkRecord;
    reply.insert(reply.begin(), 6, 0xEE); // the prefix is taken as it comes
    wire.QueueReplyInPieces(reply, {6, 40, 21});

    EXPECT_EQ(TestDevice(wire).GetNetworkConfiguration(), NetworkRecord);
}

// Three queries share one wire, each with its status and reply queued just before the call. The
// test shows that the operations hand the right part of the reply to the record classes.
TEST_F(OperationsTest, QueriesDecodeTheirReplies)
{
    Bytes pbb(40, 0x77); // prefix and separators must show nowhere
    const char* text = "PBB";
    // Bytes 6 to 18 are the first text's field, that is, 0 to 12 of the block behind the prefix.
    // Zeroing it ends the text after "PBB"; otherwise the 0x77 filler would follow.
    std::fill(pbb.begin() + 6, pbb.begin() + 19, 0);
    std::copy(text, text + 3, pbb.begin() + 6);
    const Bytes mac{0xDE, 0xAD, 0x00, 0x01, 0xBE, 0xEF};
    // The address starts at 28 within the block, so at 6 + 28 = 34 in the reply.
    std::copy(mac.begin(), mac.end(), pbb.begin() + 34);
    wire.QueueReply(StatusReply(Idle));
    wire.QueueReply(pbb);
    const auto configuration = TestDevice(wire).GetPbbConfiguration();
    ASSERT_TRUE(configuration);
    EXPECT_EQ(configuration->Text1, L"PBB");
    EXPECT_EQ(configuration->MacAddressText, L"DE:AD:00:01:BE:EF");

    Bytes version(48, 0);
    version[0] = 'V';
    version[34] = 'B';
    wire.QueueReply(StatusReply(Idle));
    wire.QueueReply(version);
    const auto firmware = TestDevice(wire).GetFirmwareVersion();
    ASSERT_TRUE(firmware);
    EXPECT_EQ(firmware->Text1, L"V");
    EXPECT_EQ(firmware->Text4, L"B");

    Bytes tag(64, 0);
    tag[22] = 0x03;
    tag[50] = 0x02;
    wire.QueueReply(StatusReply(Idle));
    wire.QueueReply(tag);
    const auto nfc = TestDevice(wire).GetNfcTagData();
    ASSERT_TRUE(nfc);
    EXPECT_EQ(nfc->MediaType, L"Paper");
    EXPECT_EQ(nfc->Counter, 2u);
}

// 0x08 counts as idle and 0x07 does not: bit 3 has no part in the state, while the bits below it
// do.
TEST_F(OperationsTest, IsIdleOnlyForTheIdleState)
{
    const std::pair<std::uint8_t, bool> cases[] = {
        {Idle, true},    {0x08, true},  {Printing, false}, {Error, false},
        {Cancel, false}, {Busy, false}, {Unknown, false},  {0x07, false}};
    for (const auto& [byte0, idle] : cases) {
        SCOPED_TRACE(int(byte0));
        FakeWire local;
        local.QueueReply(StatusReply(byte0));
        // One reply for each of the two devices. The transport is passed in, and the two expected
        // writes show that one call makes one query, without asking again.
        local.QueueReply(StatusReply(byte0));
        FakePrintDevice transport(local, L"t");
        EXPECT_EQ(TestDevice(local).IsIdle(transport), idle);
        EXPECT_EQ(TestNetworkDevice(local).IsIdle(transport), idle);
        EXPECT_EQ(local.writes, (std::vector<Bytes>{{0x1B, 0x41, 0x01}, {0x1B, 0x41, 0x01}}));
    }
}

TEST_F(OperationsTest, WaitWhilePrintingFailsOnlyWhenStillPrintingAfterOnePause)
{
    struct Case {
        std::uint8_t first;
        std::uint8_t second;
        bool result;
        int queries;
    };
    // In the first row the second reply is never asked for, since idle ends the check at once.
    // Busy then printing fails although the first answer was not printing: the second answer alone
    // decides.
    const Case cases[] = {
        {Idle, Printing, true, 1},  {Printing, Printing, false, 2}, {Printing, Idle, true, 2},
        {Printing, Error, true, 2}, {Error, Error, true, 2},        {Busy, Printing, false, 2},
        {Unknown, Cancel, true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.first) << " then " << int(c.second));
        FakeWire local;
        FakeJournal::Clear();
        local.QueueReply(StatusReply(c.first));
        local.QueueReply(StatusReply(c.second));
        FakePrintDevice transport(local, L"t");

        EXPECT_EQ(TestDevice(local).WaitWhilePrinting(transport), c.result);

        EXPECT_EQ(local.writes.size(), static_cast<std::size_t>(c.queries));
        const auto pauses = std::count(Journal().begin(), Journal().end(), "pause 3000");
        // Each query after the first is preceded by one pause, so one query means none and two
        // queries mean one.
        EXPECT_EQ(pauses, c.queries - 1);
    }
}

// 0x7E differs from the 01 that the readiness checks send, so a fixed argument byte would show
// here.
TEST_F(OperationsTest, QueryStatusSendsItsArgumentAndDecodesTheReply)
{
    wire.QueueReply(StatusReply(Busy));
    FakePrintDevice transport(wire, L"t");
    const auto status = TestDevice(wire).QueryStatus(transport, 0x7E);
    EXPECT_EQ(wire.writes, std::vector<Bytes>{(Bytes{0x1B, 0x41, 0x7E})});
    EXPECT_EQ(status->printStateText, L"busy");
}

TEST_F(OperationsTest, FirmwareBlockGoesOutUnchangedAfterItsHeader)
{
    const Bytes block = Sequence(256);
    EXPECT_TRUE(TestDevice(wire).WriteFwData(0, block, 0x01020304));
    ASSERT_EQ(wire.writes.size(), 2u);
    // 256 + 8 does not fit the header's third byte, which is then 0 rather than the low byte 08.
    // The value 0x01020304 goes out low byte first as 4, 3, 2, 1, and the length 256 as 00 01 00
    // 00.
    EXPECT_EQ(wire.writes[0],
              (Bytes{0x1B, 0x52, 0x00, 0x01, 0x00, 0xF0, 4, 3, 2, 1, 0x00, 0x01, 0, 0}));
    EXPECT_EQ(wire.writes[1], block); // the framing byte is the transport's business
}
