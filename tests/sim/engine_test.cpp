// The engine against the printer's byte layouts. Expected bytes are written out here, not taken
// from the engine's own tables, so a slip on either side shows.
#include "sim/engine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <numeric>
#include <string>

namespace tp7xx::sim {
namespace {

using B = Bytes;

// With fewer than 256 bytes no value repeats, so a byte's value gives away its offset: in a status
// record counting from 0x00, byte 30 is 0x1E.
template <std::size_t N>
std::array<std::uint8_t, N> Counting(std::uint8_t start)
{
    std::array<std::uint8_t, N> bytes{};
    std::iota(bytes.begin(), bytes.end(), start);
    return bytes;
}

template <std::size_t N>
B ToBytes(const std::array<std::uint8_t, N>& bytes)
{
    return B(bytes.begin(), bytes.end());
}

// The first argument is taken by value, so the bytes are added to a copy and the caller's sequence
// stays as it was.
B Concat(B a, const B& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A printer whose every record is a distinct counting pattern, so a wrong offset shows.
PrinterState Patterned()
{
    PrinterState state;
    // The patterns may overlap in value, as the tag runs from 0x10 to 0x4F and the configuration
    // starts at 0x40. It is the first byte together with the length that tells one record from
    // another.
    state.status = Counting<32>(0x00);
    state.networkConfiguration = Counting<61>(0x40);
    state.firmwareVersion = Counting<48>(0x80);
    state.pbbBlock = Counting<34>(0xB0);
    state.nfcTag = Counting<64>(0x10);
    return state;
}

// An empty reply stands for a command that is taken in without an answer.
struct CommandCase {
    const char* name;
    B command;
    B reply;
};

TEST(EngineTest, EachCommandGetsItsReplyByTheByteLayout)
{
    const B status = ToBytes(Counting<32>(0x00));
    const B config = ToBytes(Counting<61>(0x40));
    // The two 1B 57 reads repeat their six command bytes ahead of the record, while the status,
    // firmware version and tag replies are the bare record.
    const CommandCase cases[] = {
        {"status 0", {0x1B, 0x41, 0x00}, status},
        {"status 1", {0x1B, 0x41, 0x01}, status},
        {"read configuration",
         {0x1B, 0x57, 0x04, 0x00, 0x00, 0x70},
         Concat({0x1B, 0x57, 0x04, 0x00, 0x00, 0x70}, config)},
        {"read PBB",
         {0x1B, 0x57, 0x04, 0x00, 0x01, 0x70},
         Concat({0x1B, 0x57, 0x04, 0x00, 0x01, 0x70}, ToBytes(Counting<34>(0xB0)))},
        {"firmware version", {0x1B, 0x56}, ToBytes(Counting<48>(0x80))},
        {"NFC tag", {0x1B, 0x55}, ToBytes(Counting<64>(0x10))},
        {"end of exchange", {0x1B, 0x51}, {}},
        {"density", {0x1B, 0x43, 0x05}, {}},
    };
    for (const auto& c : cases) {
        // A new engine per case, so that no command can influence the next.
        Engine engine(Patterned());
        ConnectionId id = engine.BeginExchange();
        Reply reply = engine.Feed(id, c.command.data(), c.command.size());
        EXPECT_EQ(reply.bytes, c.reply) << c.name;
        EXPECT_FALSE(reply.close) << c.name;
        engine.EndExchange(id);
        // Checked after the end of the exchange, because bytes taken for print data without a
        // closing 1B 51 are recorded only then. A command that was not recognised would show up
        // here.
        EXPECT_TRUE(engine.PrintData().empty()) << c.name;
    }
}

TEST(EngineTest, RepliesLengthsAre32_67_40_48_64)
{
    // The two odd sizes include the repeated command: 6 + 61 = 67 for the network configuration
    // and 6 + 34 = 40 for the PBB block.
    Engine engine; // the default printer
    EXPECT_EQ(engine.Feed(B{0x1B, 0x41, 0x00}).bytes.size(), 32u);
    EXPECT_EQ(engine.Feed(B{0x1B, 0x57, 0x04, 0x00, 0x00, 0x70}).bytes.size(), 67u);
    EXPECT_EQ(engine.Feed(B{0x1B, 0x57, 0x04, 0x00, 0x01, 0x70}).bytes.size(), 40u);
    EXPECT_EQ(engine.Feed(B{0x1B, 0x56}).bytes.size(), 48u);
    EXPECT_EQ(engine.Feed(B{0x1B, 0x55}).bytes.size(), 64u);
}

TEST(EngineTest, DefaultPrinterIsHealthyAndIdle)
{
    Engine engine;
    B status = engine.Feed(B{0x1B, 0x41, 0x00}).bytes;
    EXPECT_EQ(status[0] & 0x07, 0);  // idle
    EXPECT_EQ(status[10] & 0x0F, 8); // media present, ok
    EXPECT_EQ(status[30] & 0x07, 1); // battery no error
    B firmware = engine.Feed(B{0x1B, 0x56}).bytes;
    EXPECT_EQ(std::string(firmware.begin(), firmware.begin() + 15), "TP7xx-FW 1.04.2");
    // The version text is 15 characters long, so this zero is the byte that ends it.
    EXPECT_EQ(firmware[15], 0);
    B pbb = engine.Feed(B{0x1B, 0x57, 0x04, 0x00, 0x01, 0x70}).bytes;
    // Skips the six repeated command bytes and 28 bytes of the block, which leaves the last 6 of
    // the 40.
    B mac(pbb.begin() + 6 + 28, pbb.end());
    EXPECT_EQ(mac.size(), 6u);
    EXPECT_NE(mac, B(6, 0));
}

TEST(EngineTest, StateSettersChangeTheirBitsOnly)
{
    // Starting from the counting pattern gives each byte a known value before the setters run, so
    // a change outside the intended bits would be seen.
    PrinterState state = Patterned();
    state.SetPrintState(PrintState::Busy);
    state.SetMedia(5);
    state.SetBattery(3);
    state.SetTagText("ABCDEFGHIJKLMN");
    state.SetFirmwareText("FW");
    EXPECT_EQ(state.status[0], 0x04);
    EXPECT_EQ(state.status[10], 0x05); // 0x0A had low bits 1010, high bits 0000
    EXPECT_EQ(state.status[30], 0x1B); // 0x1E: high bits kept, low three bits 011
    EXPECT_EQ(state.nfcTag[8], 'A');
    // The text starts at byte 8 and may fill bytes 8 to 18. Fourteen characters were given, so L,
    // M and N are dropped and byte 19 keeps its 0x10 + 19 = 0x23.
    EXPECT_EQ(state.nfcTag[18], 'K');  // cut at 11 bytes
    EXPECT_EQ(state.nfcTag[19], 0x23); // untouched
    EXPECT_EQ(state.firmwareVersion[1], 'W');
    // The pattern had 0x82 here; a shorter text has to be closed with a zero, or the old bytes
    // would be read as part of it.
    EXPECT_EQ(state.firmwareVersion[2], 0);
    // 0x80 + 16 = 0x90, so setting this text leaves byte 16 alone.
    EXPECT_EQ(state.firmwareVersion[16], 0x90);
}

TEST(EngineTest, CommandsSplitAcrossFeedsAndJoinedInOne)
{
    Engine engine(Patterned());
    ConnectionId id = engine.BeginExchange();
    const B read = {0x1B, 0x57, 0x04, 0x00, 0x00, 0x70};
    // Five of the six bytes go in one at a time and must give no reply; the sixth completes the
    // command and brings the whole answer. An unfinished command therefore has to be kept between
    // feeds.
    for (std::size_t i = 0; i + 1 < read.size(); ++i)
        EXPECT_TRUE(engine.Feed(id, &read[i], 1).bytes.empty()) << i;
    EXPECT_EQ(engine.Feed(id, &read.back(), 1).bytes.size(), 67u);

    B two = {0x1B, 0x41, 0x01, 0x1B, 0x56};
    // Two commands in one feed are both answered, their replies joined into one of 80 bytes.
    EXPECT_EQ(engine.Feed(id, two.data(), two.size()).bytes.size(), 32u + 48u);

    B write = {0x1B, 0x57, 0x41, 0x01, 0x00, 0x70};
    for (int i = 0; i < 61; ++i)
        write.push_back(static_cast<std::uint8_t>(0xC0 + i));
    // The 67 bytes are cut after 3 and after 43, once inside the six-byte command and once inside
    // the record, leaving 24 for the last feed.
    EXPECT_TRUE(engine.Feed(id, write.data(), 3).bytes.empty());
    EXPECT_TRUE(engine.Feed(id, write.data() + 3, 40).bytes.empty());
    EXPECT_TRUE(engine.Feed(id, write.data() + 43, write.size() - 43).bytes.empty());
    engine.EndExchange(id);

    // No delay was set, so the written record is already the current one.
    NetworkConfiguration written = engine.CurrentNetworkConfiguration();
    EXPECT_EQ(written[0], 0xC0);
    EXPECT_EQ(written[60], 0xC0 + 60);
    EXPECT_TRUE(engine.PrintData().empty());
    // 6 + 5 + 67 = 78 bytes: the log takes in commands and record bytes alike, however they were
    // split.
    EXPECT_EQ(engine.WireLog().size(), read.size() + two.size() + write.size());
}

TEST(EngineTest, WrittenConfigurationTakesEffectOnlyAfterItsDelay)
{
    Clock::time_point now{};
    Engine engine(Patterned());
    // The clock reads now through the reference at each call, so time moves only where the test
    // adds to it.
    engine.SetClock([&] { return now; });
    engine.SetConfigurationDelayMs(1000);
    B write = {0x1B, 0x57, 0x41, 0x01, 0x00, 0x70};
    // Fills up the six command bytes with 61 record bytes of 0x3F, a value that the old record,
    // counting from 0x40 to 0x7C, does not contain.
    write.resize(67, 0x3F);
    engine.Feed(write);

    const B read = {0x1B, 0x57, 0x04, 0x00, 0x00, 0x70};
    now += std::chrono::milliseconds(999);
    EXPECT_EQ(engine.Feed(read).bytes[6], 0x40) << "old record still in force";
    // At exactly 1000 ms the new record counts, so the end of the delay is inclusive.
    now += std::chrono::milliseconds(1);
    B reply = engine.Feed(read).bytes;
    // Bytes 6 and 66 are the first and last of the record behind the repeated command, so the
    // record must have been replaced as a whole.
    EXPECT_EQ(reply[6], 0x3F);
    EXPECT_EQ(reply[66], 0x3F);
}

TEST(EngineTest, QueuedStatusRecordsAnswerInTurnAndTheLastRepeats)
{
    PrinterState state = PrinterState::Default();
    // Printing, Error and Idle read as 1, 2 and 0 in the low three bits. Five requests use up the
    // three records, and the last one answers the fourth and fifth too. The queue is filled before
    // the engine is built from this state.
    state.QueuePrintStates({PrintState::Printing, PrintState::Error, PrintState::Idle});
    Engine engine(state);
    const B request = {0x1B, 0x41, 0x01};
    std::vector<int> seen;
    for (int i = 0; i < 5; ++i)
        seen.push_back(engine.Feed(request).bytes[0] & 0x07);
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 0, 0, 0}));
}

// Makes the 14-byte header with both numbers little-endian, each cast keeping the low eight bits
// of the shifted value: a length of 256 becomes 00 01 00 00. The length byte is passed separately
// and is not worked out from the length.
B FirmwareHeader(std::uint8_t lengthByte, std::uint32_t value, std::uint32_t length)
{
    return {0x1B,
            0x52,
            lengthByte,
            0x01,
            0x00,
            0xF0,
            static_cast<std::uint8_t>(value),
            static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16),
            static_cast<std::uint8_t>(value >> 24),
            static_cast<std::uint8_t>(length),
            static_cast<std::uint8_t>(length >> 8),
            static_cast<std::uint8_t>(length >> 16),
            static_cast<std::uint8_t>(length >> 24)};
}

TEST(EngineTest, FirmwareBlocksAreTakenByTheirDeclaredLength)
{
    Engine engine;
    ConnectionId id = engine.BeginExchange();
    // value 258, 300 bytes: header 1B 52 00 01 00 F0 02 01 00 00 2C 01 00 00
    B header = {0x1B, 0x52, 0x00, 0x01, 0x00, 0xF0, 0x02, 0x01, 0x00, 0x00, 0x2C, 0x01, 0x00, 0x00};
    B block(300, 0xA5);
    block[0] = 0x1B; // a block may look like a command; it is still block data
    block[1] = 0x41;
    // The cut after nine bytes falls inside the value, before its last byte, so the header has to
    // be gathered over two feeds before the length can be read.
    engine.Feed(id, header.data(), 9);
    engine.Feed(id, header.data() + 9, 5);
    engine.Feed(id, block.data(), 100);
    // 100 + 200 bytes complete the declared 300. Block bytes get no answer, not even those that
    // read like a status request.
    EXPECT_TRUE(engine.Feed(id, block.data() + 100, 200).bytes.empty());
    engine.EndExchange(id);

    auto blocks = engine.FirmwareBlocks();
    // ASSERT, since the lines below index the first block.
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].value, 258u);
    EXPECT_EQ(blocks[0].declaredLength, 300u);
    EXPECT_EQ(blocks[0].lengthByte, 0);
    EXPECT_EQ(blocks[0].data, block);
    EXPECT_TRUE(engine.PrintData().empty());
}

TEST(EngineTest, FramingZeroBehindA64MultipleBlockIsNotData)
{
    Engine engine;
    ConnectionId id = engine.BeginExchange();
    // 256 is 4 x 64, so a zero follows the block. If that zero were taken as the start of print
    // data, the status request behind it would be swallowed and get no reply.
    B stream = FirmwareHeader(0, 7, 256);
    stream.insert(stream.end(), 256, 0x11);
    stream.push_back(0x00); // the framing byte
    stream.insert(stream.end(), {0x1B, 0x41, 0x00});
    Reply reply = engine.Feed(id, stream.data(), stream.size());
    EXPECT_EQ(reply.bytes.size(), 32u) << "the status request behind the block is seen";
    // An empty block: length byte 8, no block bytes follow.
    B empty = FirmwareHeader(8, 1, 0);
    // Zero is a multiple of 64 as well, but no framing byte follows an empty block: the version
    // request comes directly behind the header and must still be answered.
    empty.insert(empty.end(), {0x1B, 0x56});
    EXPECT_EQ(engine.Feed(id, empty.data(), empty.size()).bytes.size(), 48u);
    engine.EndExchange(id);

    auto blocks = engine.FirmwareBlocks();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].data, B(256, 0x11));
    EXPECT_EQ(blocks[1].lengthByte, 8);
    EXPECT_TRUE(blocks[1].data.empty());
    EXPECT_TRUE(engine.PrintData().empty());
}

// The framed cases use 128 and 64 bytes, multiples of 64, and carry a zero in the tail; 100 is no
// multiple and has none.
struct PrintCase {
    const char* name;
    B tail;             // what follows the data on the wire
    std::size_t length; // print data length
    bool endOfExchange;
};

TEST(EngineTest, PrintDataRunsToEndOfExchangeOrToTheEndOfTheConnection)
{
    const PrintCase cases[] = {
        {"plain", {0x1B, 0x51}, 100, true},
        {"framed", {0x00, 0x1B, 0x51}, 128, true},
        {"without end of exchange", {}, 100, false},
        {"framed, without end of exchange", {0x00}, 64, false},
    };
    for (const auto& c : cases) {
        Engine engine;
        ConnectionId id = engine.BeginExchange();
        // The temporary lives until the end of the full expression, so the pointer stays valid for
        // the whole call.
        engine.Feed(id, B{0x1B, 0x41, 0x01}.data(), 3);
        B data(c.length);
        // Counting from 0x5A, 100 bytes reach 0xBD and 128 reach 0xD9. No 0x1B occurs, so the data
        // neither starts like a command nor contains an end of exchange.
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<std::uint8_t>(0x5A + i);
        B wire = Concat(data, c.tail);
        // The first ten bytes go in alone to show that print data is gathered over feeds. Only the
        // second reply is examined, because the tail arrives with it.
        Reply reply = engine.Feed(id, wire.data(), 10);
        reply = engine.Feed(id, wire.data() + 10, wire.size() - 10);
        EXPECT_TRUE(reply.bytes.empty()) << c.name;
        EXPECT_EQ(reply.endOfExchange, c.endOfExchange) << c.name;
        EXPECT_EQ(engine.PrintData().size(), c.endOfExchange ? 1u : 0u)
            << c.name << ": without 1B 51 open until the connection ends";
        engine.EndExchange(id);
        auto blocks = engine.PrintData();
        ASSERT_EQ(blocks.size(), 1u) << c.name;
        // Neither the framing zero nor the closing 1B 51 may be left in the recorded block.
        EXPECT_EQ(blocks[0], data) << c.name;
        // This counts the 1B 51 frames seen on the wire. EndExchange, which also ran for the cases
        // without that frame, does not raise it.
        EXPECT_EQ(engine.EndExchangeCount(), c.endOfExchange ? 1u : 0u) << c.name;
    }
}

TEST(EngineTest, EndOfExchangeInsidePrintDataIsData)
{
    Engine engine;
    // The pairs at offsets 1 and 4 are followed by further bytes and belong to the data, as does
    // the zero at offset 6. Only the pair added behind the last byte ends the exchange, which is
    // why the count below is 1.
    const B data = {0x5A, 0x1B, 0x51, 0x5B, 0x1B, 0x51, 0x00, 0x5C};
    engine.Feed(Concat(data, {0x1B, 0x51}));
    EXPECT_EQ(engine.PrintData(), (std::vector<B>{data}));
    EXPECT_EQ(engine.EndExchangeCount(), 1u);
}

TEST(EngineTest, AnUnknownCommandIsPrintData)
{
    Engine engine;
    ConnectionId id = engine.BeginExchange();
    // The fifth byte is 02, where the known reads have 00 or 01. Once the bytes count as print
    // data the rest of the feed is not searched for commands, so the status request at the end
    // gets no reply and is recorded with them.
    B unknown = {0x1B, 0x57, 0x04, 0x00, 0x02, 0x70, 0x1B, 0x41, 0x00};
    EXPECT_TRUE(engine.Feed(id, unknown.data(), unknown.size()).bytes.empty());
    engine.EndExchange(id);
    ASSERT_EQ(engine.PrintData().size(), 1u);
    EXPECT_EQ(engine.PrintData()[0], unknown);
}

TEST(EngineTest, LogsKeepEveryByteAndEachConnectionApart)
{
    Engine engine;
    ConnectionId a = engine.BeginExchange();
    ConnectionId b = engine.BeginExchange();
    // Connection a sends its command in two pieces with b's command in between. The wire log keeps
    // the order of arrival, while the exchanges are put together per connection, in the order in
    // which they began.
    engine.Feed(a, B{0x1B, 0x41}.data(), 2);
    engine.Feed(b, B{0x1B, 0x56}.data(), 2);
    engine.Feed(a, B{0x00}.data(), 1);
    engine.EndExchange(a);
    engine.EndExchange(b);
    EXPECT_EQ(engine.WireLog(), (B{0x1B, 0x41, 0x1B, 0x56, 0x00}));
    EXPECT_EQ(engine.Exchanges(), (std::vector<B>{{0x1B, 0x41, 0x00}, {0x1B, 0x56}}));
    EXPECT_EQ(engine.CompletedExchangeCount(), 2u);
    engine.ClearLog();
    EXPECT_TRUE(engine.WireLog().empty());
    EXPECT_TRUE(engine.Exchanges().empty());
    // Clearing the log also sets the count of completed exchanges back to zero.
    EXPECT_EQ(engine.CompletedExchangeCount(), 0u);
}

// Runs the engine on a clock moved by hand, so which bytes came first is fixed by the test and not
// by the speed of the machine.
class OverlapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The engine asks for the time through this lambda, so a later call of At takes effect
        // without setting the clock again.
        engine.SetClock([this] { return now; });
    }
    void At(int ms) { now = Clock::time_point{} + std::chrono::milliseconds(ms); }
    // Moves the clock before feeding, so the bytes are taken in at the given time.
    void Status(ConnectionId id, int ms)
    {
        At(ms);
        engine.Feed(id, request.data(), request.size());
    }

    Engine engine;
    Clock::time_point now{};
    const B request = {0x1B, 0x41, 0x00};
};

TEST_F(OverlapTest, InterleavedExchangesAreCounted)
{
    ConnectionId a = engine.BeginExchange();
    ConnectionId b = engine.BeginExchange();
    Status(a, 0);
    // b sends at 1 ms, between a's bytes at 0 and 2 ms, so the two exchanges really cross. The
    // pair is counted once.
    Status(b, 1);
    Status(a, 2);
    engine.EndExchange(a);
    engine.EndExchange(b);
    EXPECT_EQ(engine.OverlapCount(), 1u);
}

TEST_F(OverlapTest, AClosePickedUpLateIsNoOverlap)
{
    // The client closed after its reply and the next client got the lock; the server noticed
    // the first close only after the second client's bytes arrived.
    ConnectionId a = engine.BeginExchange();
    Status(a, 0);
    ConnectionId b = engine.BeginExchange();
    Status(b, 5);
    // a's only bytes came at 0 ms and b's at 5 ms, so no bytes of a follow those of b. That a is
    // ended at 6 ms must not count as an overlap: it is the times of the bytes that matter, not
    // the time of the close.
    At(6);
    engine.EndExchange(a);
    engine.EndExchange(b);
    ConnectionId idle = engine.BeginExchange(); // connected, never sent a byte
    engine.EndExchange(idle);
    EXPECT_EQ(engine.OverlapCount(), 0u);
}

TEST(EngineTest, ANewExchangeWaitsForOlderOnesToEnd)
{
    Engine engine;
    ConnectionId older = engine.BeginExchange();
    ConnectionId newer = engine.BeginExchange();
    // A timeout of zero makes the wait a plain question. The older exchange has none before it and
    // may go ahead although the newer one is open; the newer one may not until the older has
    // ended.
    EXPECT_TRUE(engine.AwaitEarlierExchanges(older, std::chrono::milliseconds(0)));
    EXPECT_FALSE(engine.AwaitEarlierExchanges(newer, std::chrono::milliseconds(0)));
    engine.EndExchange(older);
    EXPECT_TRUE(engine.AwaitEarlierExchanges(newer, std::chrono::milliseconds(0)));
}

struct FaultCase {
    const char* name;
    Faults faults;
    std::vector<std::size_t> replySizes; // for three status requests in a row
    std::vector<bool> closes;
    std::vector<bool> resets;
    // This and the drip interval are compared only for replies that carry bytes.
    std::uint32_t delayMs;
    std::uint32_t dripMs;
};

TEST(EngineFaultTest, EachFaultShapesTheReplies)
{
    Faults never;
    never.neverAnswer = true;
    Faults shortReply;
    shortReply.shortReply = true;
    Faults closing;
    // The limit runs over the whole connection, not over one reply: the first status takes 32
    // bytes, the second gets the remaining 40 - 32 = 8 and closes, and the third gets none.
    closing.closeAfterReplyBytes = 40;
    Faults slow;
    slow.replyDelayMs = 250;
    Faults drip;
    drip.dripIntervalMs = 900;
    Faults reset;
    reset.reset = true;
    // Copies the limit of 40 bytes and adds the reset. With the limit the reset comes with the
    // second reply, once the 40 bytes are used up; without it the first request is already reset
    // and gets no bytes.
    Faults resetAfter40 = closing;
    resetAfter40.reset = true;
    const std::vector<bool> none{false, false, false};
    const FaultCase cases[] = {
        {"never answer", never, {0, 0, 0}, none, none, 0, 0},
        {"short", shortReply, {16, 16, 16}, none, none, 0, 0},
        {"close after 40", closing, {32, 8, 0}, {false, true, true}, none, 0, 0},
        {"slow", slow, {32, 32, 32}, none, none, 250, 0},
        {"drip", drip, {32, 32, 32}, none, none, 0, 900},
        {"reset", reset, {0, 0, 0}, {true, true, true}, {true, true, true}, 0, 0},
        {"reset after 40",
         resetAfter40,
         {32, 8, 0},
         {false, true, true},
         {false, true, true},
         0,
         0},
    };
    for (const auto& c : cases) {
        PrinterState state = PrinterState::Default();
        // The faults are part of the state, so they are set before the engine is built from it.
        state.faults = c.faults;
        Engine engine(state);
        ConnectionId id = engine.BeginExchange();
        // Three requests on the same connection, because a limit on the bytes sent shows only over
        // several replies.
        for (std::size_t i = 0; i < 3; ++i) {
            Reply reply = engine.Feed(id, B{0x1B, 0x41, 0x00}.data(), 3);
            EXPECT_EQ(reply.bytes.size(), c.replySizes[i]) << c.name << " #" << i;
            EXPECT_EQ(reply.close, c.closes[i]) << c.name << " #" << i;
            EXPECT_EQ(reply.reset, c.resets[i]) << c.name << " #" << i;
            if (!reply.bytes.empty()) {
                EXPECT_EQ(reply.delayMs, c.delayMs) << c.name;
                EXPECT_EQ(reply.dripIntervalMs, c.dripMs) << c.name;
            }
        }
        // Three requests of three bytes each: a fault changes what is sent back, not what is
        // logged as received.
        EXPECT_EQ(engine.WireLog().size(), 9u) << c.name << ": commands are still taken in";
    }
}

TEST(EngineFaultTest, PacedSendingWaitsAndStopsAsTheReplySays)
{
    struct Case {
        const char* name;
        Reply reply;
        int failingCall; // the wait or send (counted together from 1) that fails; 0: none
        std::vector<std::string> calls;
        bool sent;
    };
    auto reply = [](std::uint32_t delay, std::uint32_t drip) {
        Reply r;
        // Three bytes are enough to tell one send of the whole reply from a send for each byte.
        r.bytes = {0xA1, 0xA2, 0xA3};
        r.delayMs = delay;
        r.dripIntervalMs = drip;
        return r;
    };
    // A delay comes once before the reply, a drip interval before each byte. The case with both
    // stops in the delay, so no drip wait may follow. An empty reply counts as sent without any
    // wait or send.
    const Case cases[] = {
        {"at once", reply(0, 0), 0, {"send 3"}, true},
        {"after a delay", reply(250, 0), 0, {"wait 250", "send 3"}, true},
        {"dripped",
         reply(0, 40),
         0,
         {"wait 40", "send A1", "wait 40", "send A2", "wait 40", "send A3"},
         true},
        {"delay cut short", reply(250, 40), 1, {"wait 250"}, false},
        {"drip to a peer that went",
         reply(0, 40),
         4,
         {"wait 40", "send A1", "wait 40", "send A2"},
         false},
        {"nothing to send", Reply{}, 0, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> calls;
        // Called after the current step has been recorded, so the size is that step's number
        // counted from 1, and a failingCall of 0 never matches. With 4, the steps are wait, A1,
        // wait, A2: the second send fails and A3 must not be tried.
        auto fails = [&] { return static_cast<int>(calls.size()) == c.failingCall; };
        const bool sent = SendPaced(
            c.reply,
            [&](std::uint32_t ms) {
                calls.push_back("wait " + std::to_string(ms));
                return !fails();
            },
            [&](const std::uint8_t* data, std::size_t size) {
                // Room for two hex digits and the terminator.
                char hex[3];
                std::snprintf(hex, sizeof hex, "%02X", data[0]);
                // A single byte is recorded by its value, which shows the order of a drip; a
                // larger piece is recorded by its size.
                calls.push_back(size == 1 ? std::string("send ") + hex
                                          : "send " + std::to_string(size));
                return !fails();
            });
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(sent, c.sent);
    }
}

TEST(EngineFaultTest, GarbageKeepsTheLengthButNotTheBytes)
{
    PrinterState state = Patterned();
    state.faults.garbage = true;
    Engine engine(state);
    B reply = engine.Feed(B{0x1B, 0x41, 0x00}).bytes;
    ASSERT_EQ(reply.size(), 32u);
    // The record counts from 0x00 to 0x1F, and the expected bytes are the bitwise complements of
    // its first and last: 0xFF for 0x00 and 0xE0 for 0x1F.
    EXPECT_EQ(reply[0], 0xFF);
    EXPECT_EQ(reply[31], 0xE0);
}

TEST(EngineTest, TraceNamesEachFrameWithItsReplyLength)
{
    Engine engine;
    std::vector<TraceEvent> events;
    engine.SetTrace([&](const TraceEvent& event) { events.push_back(event); });
    ConnectionId id = engine.BeginExchange();
    // Two commands in one feed must give two trace events, not one for the feed. With the begin
    // and the end that makes four.
    engine.Feed(id, B{0x1B, 0x41, 0x01, 0x1B, 0x43, 0x09}.data(), 6);
    engine.EndExchange(id);
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].kind, TraceEvent::Kind::Begin);
    EXPECT_EQ(events[1].meaning, "status request (argument 1)");
    EXPECT_EQ(events[1].replyLength, 32u);
    // The frame holds the argument byte as well, and the density read at the end shows that the
    // traced command was also carried out.
    EXPECT_EQ(events[2].frame, (B{0x1B, 0x43, 0x09}));
    EXPECT_EQ(events[3].kind, TraceEvent::Kind::End);
    EXPECT_EQ(engine.Density(), 9);
}

} // namespace
} // namespace tp7xx::sim

namespace tp7xx::sim {
namespace {

// Each read's trace line states the length of the reply that goes out for it, written out here:
// a slip in the engine's reply or in its trace shows.
TEST(EngineTest, TracedReplyLengthsAreTheRepliesSent)
{
    const struct {
        B request;
        std::size_t replyLength;
        const char* meaning;
    } cases[] = {
        {{0x1B, 0x41, 0x00}, 32, "status request (argument 0)"},
        {{0x1B, 0x57, 0x04, 0x00, 0x00, 0x70}, 67, "read network configuration"},
        {{0x1B, 0x57, 0x04, 0x00, 0x01, 0x70}, 40, "read PBB configuration"},
        {{0x1B, 0x56}, 48, "read firmware version"},
        {{0x1B, 0x55}, 64, "read NFC tag"},
        {{0x1B, 0x51}, 0, "end of exchange"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.meaning);
        Engine engine;
        std::vector<TraceEvent> events;
        engine.SetTrace([&](const TraceEvent& event) { events.push_back(event); });
        const Reply reply = engine.Feed(c.request);
        // The begin of the exchange comes first, so the frame is the second event. ASSERT keeps
        // the index below within range.
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[1].meaning, c.meaning);
        EXPECT_EQ(events[1].replyLength, c.replyLength);
        EXPECT_EQ(reply.bytes.size(), c.replyLength);
    }
}

// A server that reads none of its logs keeps none, and still counts.
TEST(EngineTest, WithoutALogOnlyTheCountsAreKept)
{
    Engine engine;
    engine.KeepLog(false);
    for (int i = 0; i < 3; ++i) {
        const ConnectionId id = engine.BeginExchange();
        // Print data and its closing 1B 51 go in together, so each round would leave one recorded
        // block if the log were kept.
        const B print{'L', 'A', 'B', 'E', 'L', 0x1B, 0x51};
        EXPECT_EQ(engine.Feed(id, B{0x1B, 0x41, 0x00}.data(), 3).bytes.size(), 32u);
        engine.Feed(id, print.data(), print.size());
        engine.EndExchange(id);
    }
    EXPECT_TRUE(engine.WireLog().empty());
    EXPECT_TRUE(engine.Exchanges().empty());
    EXPECT_TRUE(engine.PrintData().empty());
    EXPECT_EQ(engine.ExchangeCount(), 3u);
    EXPECT_EQ(engine.CompletedExchangeCount(), 3u);
    // Each of the three rounds sends one 1B 51, and this number is raised even though the bytes
    // themselves are not kept.
    EXPECT_EQ(engine.EndExchangeCount(), 3u);

    // Turned on again, a connection begun before has no slot; later ones do.
    const ConnectionId early = engine.BeginExchange();
    engine.KeepLog(true);
    const ConnectionId late = engine.BeginExchange();
    // Feeding a connection that has no slot must be harmless, and its bytes must not end up in the
    // slot of the later one, which is now the first in the list.
    engine.Feed(early, B{0x1B, 0x51}.data(), 2);
    engine.Feed(late, B{0x1B, 0x41, 0x02}.data(), 3);
    EXPECT_EQ(engine.Exchanges(), (std::vector<B>{{0x1B, 0x41, 0x02}}));
}

} // namespace
} // namespace tp7xx::sim
