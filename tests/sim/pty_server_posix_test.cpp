// The pseudo-terminal stand-in for the USB print interface, opened the way the library opens
// /dev/usb/lpN: once per exchange, read and write on one descriptor, or twice, write side first.
#include "sim/pty_server.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace tp7xx::sim {
namespace {

using B = Bytes;

// Owns one descriptor for its scope. O_NONBLOCK lets the helpers below bound their waits with
// poll, and O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test
// process.
class Fd {
public:
    Fd(const std::string& path, int flags) : fd(open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY))
    {
    }
    ~Fd()
    {
        if (fd >= 0)
            close(fd);
    }
    int Get() const { return fd; }

private:
    int fd;
};

// Writes first and polls only when nothing was accepted, as when the terminal's buffer is full.
// The 5 seconds bound each stall, not the whole transfer, and a failed assertion leaves only this
// function.
void WriteAll(int fd, const B& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        pollfd entry{fd, POLLOUT, 0};
        ASSERT_GT(poll(&entry, 1, 5000), 0) << "write side stuck";
    }
}

// Never takes more than `count` bytes, so whatever follows stays for the next call. A poll that
// times out ends the loop and the result is cut to what came. A count of 0 returns at once,
// without waiting.
B ReadExactly(int fd, std::size_t count)
{
    B bytes(count);
    std::size_t got = 0;
    while (got < count) {
        pollfd entry{fd, POLLIN, 0};
        if (poll(&entry, 1, 5000) <= 0)
            break;
        ssize_t n = read(fd, bytes.data() + got, count - got);
        if (n > 0)
            got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

class PtyServerTest : public ::testing::Test {
protected:
    // Must outlive the server built on it, hence declared first.
    Engine engine;
    PtyServer server{engine};
};

TEST_F(PtyServerTest, StatusRoundTripOverTwoOpens)
{
    for (int round = 0; round < 2; ++round) {
        Fd writer(server.DevicePath(), O_WRONLY);
        Fd reader(server.DevicePath(), O_RDONLY);
        ASSERT_GE(writer.Get(), 0);
        ASSERT_GE(reader.Get(), 0);
        WriteAll(writer.Get(), {0x1B, 0x41, 0x00});
        B reply = ReadExactly(reader.Get(), 32);
        StatusRecord expected = engine.State().status;
        EXPECT_EQ(reply, B(expected.begin(), expected.end())) << round;
    }
    // Both rounds add up to six bytes in the order sent: opening two descriptors neither adds to
    // the log nor repeats a command.
    EXPECT_EQ(engine.WireLog(), (B{0x1B, 0x41, 0x00, 0x1B, 0x41, 0x00}));
}

TEST_F(PtyServerTest, BinaryBytesPassUnchanged)
{
    // Bytes a terminal would turn into signals, line ends or flow control.
    NetworkConfiguration record{};
    const std::uint8_t terminalBytes[] = {0x03, 0x04, 0x0A, 0x0D, 0x11,
                                          0x13, 0x1A, 0x1C, 0x7F, 0xFF};
    // Repeats the ten values over the whole record, so each of them has to survive both
    // directions, once written and once read back.
    for (std::size_t i = 0; i < record.size(); ++i)
        record[i] = terminalBytes[i % sizeof terminalBytes];
    B write = {0x1B, 0x57, 0x41, 0x01, 0x00, 0x70};
    write.insert(write.end(), record.begin(), record.end());
    Fd writer(server.DevicePath(), O_WRONLY);
    Fd reader(server.DevicePath(), O_RDONLY);
    WriteAll(writer.Get(), write);
    WriteAll(writer.Get(), {0x1B, 0x51});
    WriteAll(writer.Get(), {0x1B, 0x57, 0x04, 0x00, 0x00, 0x70});
    B reply = ReadExactly(reader.Get(), 67);
    ASSERT_EQ(reply.size(), 67u);
    // The first 6 of the 67 bytes come before the record and are skipped; the 61 left must equal
    // it.
    EXPECT_EQ(B(reply.begin() + 6, reply.end()), B(record.begin(), record.end()));
}

TEST_F(PtyServerTest, PrintDataEndsAtEndOfExchange)
{
    B data(8192);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 7);
    {
        Fd writer(server.DevicePath(), O_WRONLY);
        Fd reader(server.DevicePath(), O_RDONLY);
        WriteAll(writer.Get(), {0x1B, 0x41, 0x01});
        ASSERT_EQ(ReadExactly(reader.Get(), 32).size(), 32u);
        B framed = data;
        framed.push_back(0x00);
        WriteAll(writer.Get(), framed);
        WriteAll(writer.Get(), {0x1B, 0x51});
    }
    ASSERT_TRUE(engine.WaitForCompletedExchanges(1, std::chrono::seconds(5)));
    EXPECT_EQ(engine.PrintData(), (std::vector<B>{data}));
    EXPECT_EQ(engine.EndExchangeCount(), 1u);
}

TEST_F(PtyServerTest, EachOpenIsOneExchangeAlsoWithoutEndOfExchange)
{
    // Exchanges as the device classes run them; the first three send no 1B 51, and an exchange
    // left open would hold the next connection of any channel for the engine's grace.
    B block(64, 0x5A);
    // The 64 in this header matches the size of `block`; change them together.
    B firmware{0x1B, 0x52, 0x00, 0x01, 0x00, 0xF0, 0, 0, 0, 0, 64, 0, 0, 0};
    firmware.insert(firmware.end(), block.begin(), block.end());
    firmware.push_back(0x00); // the framing byte behind a whole packet
    struct Case {
        const char* name;
        B bytes;
        std::size_t replyLength;
    };
    const Case cases[] = {
        {"host status", {0x1B, 0x41, 0x00}, 32},
        {"density", {0x1B, 0x41, 0x01, 0x1B, 0x43, 0x05}, 32},
        {"firmware block", firmware, 0},
        {"firmware version", {0x1B, 0x41, 0x01, 0x1B, 0x56, 0x1B, 0x51}, 32 + 48},
    };
    // The expected log gets two entries per case, the bytes sent and an empty one for the probe
    // below. The waits therefore ask for 1, 3, 5 and 7 completed exchanges.
    std::vector<B> exchanges;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            Fd device(server.DevicePath(), O_RDWR);
            ASSERT_GE(device.Get(), 0);
            WriteAll(device.Get(), c.bytes);
            EXPECT_EQ(ReadExactly(device.Get(), c.replyLength).size(), c.replyLength);
        }
        exchanges.push_back(c.bytes);
        ASSERT_TRUE(engine.WaitForCompletedExchanges(exchanges.size(), std::chrono::seconds(5)));
        // Stands in for the next connection. With a wait of 0 ms it succeeds only if no earlier
        // exchange is still open. The probe has to be ended as well, or it would itself hold up
        // the next case.
        const ConnectionId next = engine.BeginExchange();
        EXPECT_TRUE(engine.AwaitEarlierExchanges(next, std::chrono::milliseconds(0)));
        engine.EndExchange(next);
        exchanges.emplace_back();
    }
    EXPECT_EQ(engine.Exchanges(), exchanges);
    ASSERT_EQ(engine.FirmwareBlocks().size(), 1u);
    EXPECT_EQ(engine.FirmwareBlocks()[0].data, block);
    EXPECT_EQ(engine.DensityCommands(), B{0x05});
}

TEST_F(PtyServerTest, ADripStopsWhenItsClientHasGone)
{
    Faults faults;
    faults.dripIntervalMs = 20;
    engine.SetFaults(faults);
    {
        Fd device(server.DevicePath(), O_RDWR);
        WriteAll(device.Get(), {0x1B, 0x41, 0x00});
        // At 20 ms a byte the full reply would take 640 ms; the client leaves with 30 of its 32
        // bytes outstanding.
        EXPECT_EQ(ReadExactly(device.Get(), 2).size(), 2u); // then the client gives up
    }
    // Clearing the faults only after the first exchange is complete keeps the drip in force for as
    // long as that exchange runs.
    ASSERT_TRUE(engine.WaitForCompletedExchanges(1, std::chrono::seconds(5)));
    engine.SetFaults({});
    // The next client gets its own reply, not the rest of the drip.
    Fd device(server.DevicePath(), O_RDWR);
    WriteAll(device.Get(), {0x1B, 0x56});
    const FirmwareVersionRecord expected = engine.State().firmwareVersion;
    EXPECT_EQ(ReadExactly(device.Get(), 48), B(expected.begin(), expected.end()));
}

} // namespace
} // namespace tp7xx::sim
