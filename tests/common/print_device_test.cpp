#include "common/print_device.h"

#include "common/usb_chunk_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <optional>
#include <vector>

using quor::common::PrintDeviceBase;
using Bytes = std::vector<std::uint8_t>;

namespace {

using namespace std::chrono_literals;

// One WriteBytes call as the raw channel saw it.
struct RawWrite {
    const std::uint8_t* at;
    Bytes bytes;
};

// Records the raw calls the base class makes, answers raw reads from a script and runs on a
// clock the test moves. Like a real transport, a completed write starts the reply's time.
class RawChannel : public PrintDeviceBase {
public:
    explicit RawChannel(std::uint64_t chunkSize = 0) : PrintDeviceBase(L"raw"), chunkSize(chunkSize)
    {
    }

    std::uint64_t WriteBytes(const std::uint8_t* buffer, std::uint64_t bufSize) override
    {
        writes.push_back({buffer, Bytes(buffer, buffer + bufSize)});
        std::uint64_t written = bufSize;
        if (!writeResults.empty()) {
            written = writeResults.front();
            writeResults.pop_front();
        }
        if (written == bufSize) {
            StartReply();
        }
        return written;
    }
    std::uint64_t ReadBytes(std::uint8_t* buffer, std::uint64_t bufSize) override
    {
        readSizes.push_back(bufSize);
        deadlinesSeen.push_back(ReplyDeadline() - start);
        if (replies.empty()) {
            return 0;
        }
        const Bytes reply = replies.front();
        replies.pop_front();
        std::copy(reply.begin(), reply.end(), buffer);
        return reply.size();
    }
    void RegisterWriteProgressCallback(std::function<void()>) override {}
    void DeregisterWriteProgressCallback() override {}
    std::uint64_t GetBufferChunkSize() const override { return chunkSize; }
    Clock::time_point Now() const override { return start + elapsed; }

    std::uint32_t LeftOfTheReply() { return MillisecondsUntil(ReplyDeadline()); }

    const std::uint64_t chunkSize;
    std::vector<RawWrite> writes;
    std::deque<std::uint64_t> writeResults; // what the next WriteBytes calls report; all if none
    std::vector<std::uint64_t> readSizes;
    std::deque<Bytes> replies;
    const Clock::time_point start = Clock::now();
    Clock::duration elapsed{};
    std::vector<Clock::duration> deadlinesSeen;
};

Bytes Counting(std::size_t n)
{
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) {
        b[i] = static_cast<std::uint8_t>(i + 1);
    }
    return b;
}

Bytes Joined(const std::vector<RawWrite>& writes)
{
    Bytes all;
    for (const RawWrite& write : writes) {
        all.insert(all.end(), write.bytes.begin(), write.bytes.end());
    }
    return all;
}

} // namespace

// How each frame reaches WriteBytes: which calls, how long, and whether the bytes are the
// caller's own or a copy. Only the part after the last whole chunk is ever copied, whether the
// frame is a vector (Write) or bytes held elsewhere (WriteView).
TEST(PrintDeviceBaseTest, FramedWritesCopyNothingButTheTailAndItsZeroByte)
{
    struct Call {
        std::size_t size;
        bool inPlace; // the pointer lies inside the caller's frame, at the frame's offset
    };
    const struct {
        std::uint64_t chunkSize;
        std::size_t length;
        std::vector<Call> calls;
    } cases[] = {
        {4096, 0, {}},
        {4096, 1, {{1, true}}},
        {4096, 63, {{63, true}}},
        {4096, 65, {{65, true}}},
        {4096, 200, {{200, true}}},
        {4096, 64, {{65, false}}},
        {4096, 128, {{129, false}}},
        {4096, 4096, {{4096, true}, {1, false}}},
        {4096, 8256, {{8192, true}, {65, false}}},
        {0, 64, {{64, true}, {1, false}}},
        {0, 1 << 20, {{1 << 20, true}, {1, false}}},
    };
    for (const bool view : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.length << " bytes, chunks of " << c.chunkSize
                                            << (view ? ", as a view" : ""));
            RawChannel channel(c.chunkSize);
            const Bytes frame = Counting(c.length);
            EXPECT_EQ(view ? channel.WriteView({frame.data(), frame.size()}) : channel.Write(frame),
                      c.length);
            ASSERT_EQ(channel.writes.size(), c.calls.size());
            std::size_t offset = 0;
            for (std::size_t i = 0; i < c.calls.size(); ++i) {
                EXPECT_EQ(channel.writes[i].bytes.size(), c.calls[i].size) << "call " << i;
                EXPECT_EQ(channel.writes[i].at == frame.data() + offset, c.calls[i].inPlace)
                    << "call " << i;
                offset += c.calls[i].size;
            }
            Bytes expected = frame;
            if (!frame.empty() && frame.size() % 64 == 0) {
                expected.push_back(0x00);
            }
            EXPECT_EQ(Joined(channel.writes), expected);
        }
    }
}

// A chunked transport must cut the same chunks, with the same progress calls before them, as it
// did when frame and zero byte were one buffer.
TEST(PrintDeviceBaseTest, FramingByteLeavesTheChunksAsForOneBuffer)
{
    constexpr std::uint64_t Chunk = 4096;
    for (const std::size_t length : {64u, 4032u, 4096u, 4160u, 8192u, 10048u, 12352u}) {
        SCOPED_TRACE(length);
        RawChannel channel(Chunk);
        const Bytes frame = Counting(length);
        channel.Write(frame);

        std::vector<std::string> cut;
        for (const RawWrite& write : channel.writes) {
            quor::common::WriteInChunks(
                L"raw", write.bytes.data(), write.bytes.size(), Chunk,
                [&] { cut.push_back("progress"); },
                [&](const std::uint8_t*, std::uint64_t count) {
                    cut.push_back(std::to_string(count));
                    return count;
                });
        }
        std::vector<std::string> expected;
        for (std::uint64_t left = length + 1; left > 0; left -= std::min(left, Chunk)) {
            expected.push_back("progress");
            expected.push_back(std::to_string(std::min(left, Chunk)));
        }
        EXPECT_EQ(cut, expected);
    }
}

// What Write reports when the raw channel takes fewer bytes than it was given: never the whole
// frame, and nothing more goes out after a short part.
TEST(PrintDeviceBaseTest, AShortRawWriteIsAShortFrame)
{
    const struct {
        const char* what;
        std::uint64_t chunkSize;
        std::size_t length;
        std::vector<std::uint64_t> rawResults;
        std::uint64_t returned;
        std::size_t calls;
    } cases[] = {
        {"unframed, part taken", 4096, 100, {40}, 40, 1},
        {"unframed, nothing taken", 4096, 100, {0}, 0, 1},
        {"framed, all but the zero byte", 4096, 128, {128}, 127, 1},
        {"framed, part taken", 4096, 128, {50}, 50, 1},
        {"framed, nothing taken", 4096, 128, {0}, 0, 1},
        {"whole chunks cut short", 4096, 8256, {8000}, 8000, 1},
        {"tail cut short", 4096, 8256, {8192, 10}, 8202, 2},
        {"tail without its zero byte", 4096, 8256, {8192, 64}, 8255, 2},
        {"zero byte alone not taken", 0, 64, {64, 0}, 63, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RawChannel channel(c.chunkSize);
        channel.writeResults.assign(c.rawResults.begin(), c.rawResults.end());
        EXPECT_EQ(channel.Write(Counting(c.length)), c.returned);
        EXPECT_EQ(channel.writes.size(), c.calls);
    }
}

TEST(PrintDeviceBaseTest, BufferedReadsHandOutOneRawReadPieceByPiece)
{
    RawChannel channel;
    channel.replies = {Counting(10), Bytes{0xAA}};
    EXPECT_EQ(channel.Read(4), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(channel.Read(4), (Bytes{5, 6, 7, 8}));
    EXPECT_EQ(channel.Read(4), (Bytes{9, 10}));
    EXPECT_EQ(channel.readSizes, std::vector<std::uint64_t>{64});
    EXPECT_EQ(channel.Read(4), Bytes{0xAA});
    EXPECT_EQ(channel.readSizes, (std::vector<std::uint64_t>{64, 64}));
}

TEST(PrintDeviceBaseTest, ReadEdgeCases)
{
    RawChannel channel;
    channel.replies = {Counting(10), Counting(3), Counting(64)};
    EXPECT_EQ(channel.Read(100), Counting(10)) << "a raw read of 64 bytes whatever is asked";

    EXPECT_TRUE(channel.Read(0).empty()) << "Read(0) still reads and keeps the bytes pending";
    EXPECT_EQ(channel.readSizes.size(), 2u);
    EXPECT_EQ(channel.Read(5), Counting(3));
    EXPECT_EQ(channel.readSizes.size(), 2u);

    EXPECT_EQ(channel.Read(64), Counting(64)) << "a full raw read is handed out whole";
    EXPECT_TRUE(channel.Read(8).empty()) << "a raw read of nothing returns nothing";
    EXPECT_EQ(channel.readSizes.size(), 4u);
}

// The reply's time is the write's, not each raw read's: a reply collected from many raw reads
// has 10000 ms from the write in all, and only the next write starts the time again.
TEST(PrintDeviceBaseTest, TheReplysTimeRunsFromTheWriteAcrossEveryRead)
{
    RawChannel channel;
    channel.replies = {Counting(1), Counting(1), Counting(1), Counting(1)};

    channel.Read(1); // no write yet: the read starts the time itself
    channel.elapsed = 3000ms;
    channel.Read(1);
    channel.elapsed = 4000ms;
    channel.Write(Counting(3));
    channel.elapsed = 9000ms;
    channel.Read(1);
    channel.elapsed = 13000ms;
    channel.Read(1);
    EXPECT_EQ(channel.deadlinesSeen, (std::vector<std::chrono::steady_clock::duration>{
                                         10000ms, 10000ms, 14000ms, 14000ms}));

    channel.elapsed = 14000ms - 1500us;
    EXPECT_EQ(channel.LeftOfTheReply(), 2u) << "rounded up, so a wait never wakes too early";
    channel.elapsed = 14000ms;
    EXPECT_EQ(channel.LeftOfTheReply(), 0u);
    channel.elapsed = 60000ms;
    EXPECT_EQ(channel.LeftOfTheReply(), 0u);

    channel.writeResults = {2};
    channel.Write(Counting(3));
    EXPECT_EQ(channel.LeftOfTheReply(), 0u) << "a write that did not complete starts nothing";
}
