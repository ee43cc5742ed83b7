// Confirming a written network configuration by read-backs.
#include "protocol_fixture.h"

#include "lcl/network_configuration.h"

#include <deque>

using namespace tp7xx::test;
using quor::lcl::ApplyNetworkConfiguration;

namespace {

// Checks ApplyNetworkConfiguration on two levels: a scripted device with a table of read-backs
// fixes its results and number of reads, and the real device classes on a fake wire show the lock
// and transport steps around each call. Device, clock and observer all record into one static
// journal, so a single comparison pins their order; the looping tests clear it before each round.
// Byte 0 of the 61-byte record is set to 0x15 so that the rows can change chosen bits of it, since
// agreement turns on the low six bits of that byte.
const Bytes Record = [] {
    Bytes record = Sequence(61, 0x10);
    record[0] = 0x15;
    return record;
}();

// A device whose two operations answer from a script, journaling each call.
struct ScriptedDevice {
    bool written = true;
    // The front is the next answer; reading takes it out of the script.
    std::deque<Bytes> readBacks;
    std::vector<Bytes> setCalls;

    bool SetNetworkConfiguration(std::vector<std::uint8_t> configuration)
    {
        setCalls.push_back(configuration);
        FakeJournal::Record("set");
        return written;
    }
    std::vector<std::uint8_t> GetNetworkConfiguration()
    {
        FakeJournal::Record("get");
        // front() on an empty deque is undefined, so a used-up script answers with no bytes. The
        // row without read-backs gets its fifteen empty answers this way.
        if (readBacks.empty()) {
            return {};
        }
        Bytes next = readBacks.front();
        readBacks.pop_front();
        return next;
    }
};

// Bytes 1 to 60 stay equal to the record, so byte 0 alone decides whether such a read-back agrees.
Bytes WithByte0(std::uint8_t byte0)
{
    Bytes record = Record;
    record[0] = byte0;
    return record;
}

// The confirmation pauses on the test devices' clock, so its pauses show in the same journal.
const auto JournalPause = [](std::uint32_t milliseconds) {
    FakeClock::Instance().Pause(milliseconds);
};

using NetworkConfigurationTest = ProtocolTest;

} // namespace

TEST_F(NetworkConfigurationTest, ResultByReadBacks)
{
    struct Case {
        const char* name;
        bool written;
        std::vector<Bytes> readBacks;
        int result;
        int reads;
    };
    // The reverse of the WithByte0 rows: byte 0 matches and the other sixty bytes are 0xFF, yet
    // the write counts as confirmed.
    Bytes otherTail(61, 0xFF);
    otherTail[0] = Record[0];
    // Result 0 is confirmed, 1 not written, 2 given up after fifteen reads. 0x15 | 0xC0 is 0xD5,
    // whose low six bits are still 0x15, so it agrees; 0x14 differs in bit 0 and 0x35 in bit 5, so
    // both lead to another read.
    const Case cases[] = {
        {"not written", false, {}, 1, 0},
        {"first read-back agrees", true, {Record}, 0, 1},
        {"only bits 6 and 7 differ", true, {WithByte0(0x15 | 0xC0)}, 0, 1},
        {"only bytes 1 to 60 differ", true, {otherTail}, 0, 1},
        {"third read-back agrees", true, {WithByte0(0x14), WithByte0(0x35), Record}, 0, 3},
        {"empty read-backs go on", true, {{}, {}, Record}, 0, 3},
        {"never agrees", true, std::vector<Bytes>(15, WithByte0(0x16)), 2, 15},
        {"always empty", true, {}, 2, 15},
        {"agrees too late", true,
         [] {
             // The matching record is the sixteenth answer and stays unread, because reading stops
             // after fifteen.
             std::vector<Bytes> backs(15, WithByte0(0x00));
             backs.push_back(Record);
             return backs;
         }(),
         2, 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeJournal::Clear();
        ScriptedDevice device;
        device.written = c.written;
        device.readBacks.assign(c.readBacks.begin(), c.readBacks.end());

        const auto observer = [](int attempt, const Bytes& readBack, bool agrees) {
            FakeJournal::Record("read-back " + std::to_string(attempt) + " of " +
                                std::to_string(readBack.size()) + (agrees ? " agrees" : ""));
        };
        EXPECT_EQ(ApplyNetworkConfiguration(device, Record, JournalPause, observer), c.result);

        std::vector<std::string> journal{"set"};
        for (int i = 0; i < c.reads; ++i) {
            // A pause before every read, and the observer hears of each read-back.
            const std::size_t size =
                i < static_cast<int>(c.readBacks.size()) ? c.readBacks[i].size() : 0;
            // Only the final read of a confirmed case may be reported as agreeing; with result 2
            // even the fifteenth must not be.
            const bool last = i + 1 == c.reads && c.result == 0;
            journal.insert(journal.end(), {"pause 2000", "get",
                                           "read-back " + std::to_string(i + 1) + " of " +
                                               std::to_string(size) + (last ? " agrees" : "")});
        }
        EXPECT_EQ(Journal(), journal);
        // The write goes out once with the whole record, whatever the read-backs say: a
        // disagreement leads to another read, not another write.
        EXPECT_EQ(device.setCalls, std::vector<Bytes>{Record});
    }
}

TEST_F(NetworkConfigurationTest, EachReadBackIsItsOwnLockedExchangeWithThePauseOutsideTheLock)
{
    wire.QueueReply(StatusReply(Idle));     // the write's readiness check
    wire.QueueReply(StatusReply(Printing)); // first read-back: still printing
    wire.QueueReply(StatusReply(Printing));
    wire.QueueReply(StatusReply(Idle)); // second read-back agrees
    // GetNetworkConfiguration expects 67 bytes: a six-byte prefix, which it drops, and then the 61
    // of the record.
    Bytes reply(6, 0);
    reply.insert(reply.end(), Record.begin(), Record.end());
    wire.QueueReply(reply);
    TestDevice device(wire);

    EXPECT_EQ(ApplyNetworkConfiguration(device, Record, JournalPause), 0);

    // The 3000 ms pause lies between open and close, as part of the readiness check; the 2000 ms
    // pauses lie after unlock, so the queue is free meanwhile. The first read-back finds the
    // printer printing twice, closes without sending its query and counts as one failed attempt.
    const std::vector<std::string> journal{
        "lock Queue 5000", "open usb-path",
        "write 1B 41 01",  "write 1B 57 41 01 00 70 " + Hex(Record),
        "write 1B 51",     "close",
        "unlock",          "pause 2000",
        "lock Queue 5000", "open usb-path",
        "write 1B 41 01",  "pause 3000",
        "write 1B 41 01",  "close",
        "unlock",          "pause 2000",
        "lock Queue 5000", "open usb-path",
        "write 1B 41 01",  "write 1B 57 04 00 00 70",
        "write 1B 51",     "close",
        "unlock"};
    EXPECT_EQ(Journal(), journal);
}

// 60 and 62 are the neighbours of the valid 61. Each round expects two lock pairs, one from the
// direct call and one from ApplyNetworkConfiguration, which stops at the refused write.
TEST_F(NetworkConfigurationTest, WrongLengthIsRefusedBeforeAnyTransportIsOpened)
{
    for (const std::size_t length : {0u, 60u, 62u}) {
        SCOPED_TRACE(length);
        FakeJournal::Clear();
        TestDevice device(wire);

        EXPECT_FALSE(device.SetNetworkConfiguration(Bytes(length, 0)));
        EXPECT_EQ(ApplyNetworkConfiguration(device, Bytes(length, 0), JournalPause),
                  quor::lcl::NetworkConfigurationNotWritten);

        // The lock is taken and given back; no transport, no pause, no read-back.
        EXPECT_EQ(Journal(), (std::vector<std::string>{"lock Queue 5000", "unlock",
                                                       "lock Queue 5000", "unlock"}));
        // The wire belongs to the fixture and is not renewed per length, so this count covers the
        // rounds so far.
        EXPECT_EQ(wire.opened, 0);
    }
}
