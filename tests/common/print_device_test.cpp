#include "common/print_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <vector>

using quor::common::PrintDeviceBase;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Records the raw calls the base class makes and answers raw reads from a script.
class RawChannel : public PrintDeviceBase {
public:
    RawChannel() : PrintDeviceBase(L"raw") {}

    std::uint64_t WriteBytes(const std::uint8_t* buffer, std::uint64_t bufSize) override
    {
        writes.emplace_back(buffer, buffer + bufSize);
        return bufSize;
    }
    std::uint64_t ReadBytes(std::uint8_t* buffer, std::uint64_t bufSize) override
    {
        readSizes.push_back(bufSize);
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
    std::uint64_t GetBufferChunkSize() const override { return 0; }

    std::vector<Bytes> writes;
    std::vector<std::uint64_t> readSizes;
    std::deque<Bytes> replies;
};

Bytes Counting(std::size_t n)
{
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) {
        b[i] = static_cast<std::uint8_t>(i + 1);
    }
    return b;
}

} // namespace

TEST(PrintDeviceBaseTest, FramedWrites)
{
    const struct {
        std::size_t length;
        std::size_t onTheWire; // 0: WriteBytes is not called at all
    } cases[] = {{0, 0}, {1, 1}, {63, 63}, {64, 65}, {65, 65}, {128, 129}, {200, 200}};
    for (const auto& c : cases) {
        RawChannel channel;
        const Bytes frame = Counting(c.length);
        EXPECT_EQ(channel.Write(frame), c.length) << c.length;
        if (c.onTheWire == 0) {
            EXPECT_TRUE(channel.writes.empty());
            continue;
        }
        ASSERT_EQ(channel.writes.size(), 1u) << c.length;
        const Bytes& sent = channel.writes[0];
        ASSERT_EQ(sent.size(), c.onTheWire) << c.length;
        EXPECT_TRUE(std::equal(frame.begin(), frame.end(), sent.begin()));
        if (c.onTheWire > c.length) {
            EXPECT_EQ(sent.back(), 0x00);
        }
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
    channel.replies = {Counting(10), Counting(3)};
    EXPECT_EQ(channel.Read(100), Counting(10)) << "a raw read of 64 bytes whatever is asked";

    EXPECT_TRUE(channel.Read(0).empty()) << "Read(0) still reads and keeps the bytes pending";
    EXPECT_EQ(channel.readSizes.size(), 2u);
    EXPECT_EQ(channel.Read(5), Counting(3));
    EXPECT_EQ(channel.readSizes.size(), 2u);

    EXPECT_TRUE(channel.Read(8).empty()) << "a raw read of nothing returns nothing";
    EXPECT_EQ(channel.readSizes.size(), 3u);
}
