/*
 * Checks how WriteInChunks cuts a buffer into requests, when it calls the progress callback, and
 * what it does when the writer takes less than it was offered. ChunkJournal supplies both
 * callbacks and records them in one list, so their order can be compared as well as their sizes.
 * The tests vary the size of the data and the number of bytes taken, down to none.
 */
#include "common/usb_chunk_writer.h"

#include "common/exception.h"
#include "fakes/recording_logger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace {

using quor::common::WriteInChunks;
using tp7xx::test::RecordingLogger;

const std::wstring Path = L"usb-test-device";

// A stand-in for the system: takes at most `limit` bytes of each request and keeps a journal of
// requests and progress calls in the order they happened.
struct ChunkJournal {
    // The default lets every request be taken whole; 0 plays a device that makes no progress.
    std::uint64_t limit = UINT64_MAX;
    std::vector<std::string> events;
    std::vector<std::uint64_t> requestOffsets;
    std::vector<std::uint64_t> requestSizes;
    // The first byte of the data, from which offsets are counted. It must be set before the writer
    // is called; Write does so.
    const std::uint8_t* start = nullptr;

    std::function<void()> Progress()
    {
        // The callbacks hold a pointer to this journal, so it must outlive them and stay where it
        // is.
        return [this] { events.push_back("progress"); };
    }
    auto Writer()
    {
        return [this](const std::uint8_t* chunk, std::uint64_t count) {
            events.push_back("chunk " + std::to_string(count));
            requestOffsets.push_back(static_cast<std::uint64_t>(chunk - start));
            requestSizes.push_back(count);
            // The result tells the loop how far to move on: a request for 4096 bytes with a limit
            // of 1000 gives 1000.
            return std::min(count, limit);
        };
    }
    std::uint64_t Write(const std::vector<std::uint8_t>& data, std::uint64_t chunkSize = 4096)
    {
        start = data.data();
        return WriteInChunks(Path, data.data(), data.size(), chunkSize, Progress(), Writer());
    }
};

struct SplitCase {
    std::uint64_t size;
    std::vector<std::uint64_t> chunks;
};

// GoogleTest calls this to show the parameter, so a failure reads "4097 bytes" rather than a dump
// of the struct.
void PrintTo(const SplitCase& split, std::ostream* out) { *out << split.size << " bytes"; }

class ChunkSplit : public testing::TestWithParam<SplitCase> {};

TEST_P(ChunkSplit, EveryChunkFollowsItsOwnProgressCall)
{
    ChunkJournal journal;
    const std::vector<std::uint8_t> data(GetParam().size, 0x5a);

    EXPECT_EQ(journal.Write(data), GetParam().size);

    // For 4097 bytes the list is progress, chunk 4096, progress, chunk 1. For 0 bytes it is empty:
    // neither callback may run.
    std::vector<std::string> expected;
    for (std::uint64_t chunk : GetParam().chunks) {
        expected.push_back("progress");
        expected.push_back("chunk " + std::to_string(chunk));
    }
    EXPECT_EQ(journal.events, expected);
}

// The sizes lie around the chunk limit: exactly 4096 must not be followed by an empty chunk, and
// 10000 is twice 4096 plus 1808.
INSTANTIATE_TEST_SUITE_P(Sizes, ChunkSplit,
                         testing::Values(SplitCase{0, {}}, SplitCase{1, {1}},
                                         SplitCase{4096, {4096}}, SplitCase{4097, {4096, 1}},
                                         SplitCase{10000, {4096, 4096, 1808}}));

TEST(ChunkLoop, AShortChunkIsFollowedByOneAtTheFirstByteNotTaken)
{
    ChunkJournal journal;
    journal.limit = 1000;
    const std::vector<std::uint8_t> data(5000, 0x11);

    EXPECT_EQ(journal.Write(data), 5000u);

    // Each request is the smaller of 4096 and what is left. After the first 1000 bytes 4000 are
    // left, so the second request is for 4000 at offset 1000, not for the rest of the first chunk.
    EXPECT_EQ(journal.requestOffsets, (std::vector<std::uint64_t>{0, 1000, 2000, 3000, 4000}));
    EXPECT_EQ(journal.requestSizes, (std::vector<std::uint64_t>{4096, 4000, 3000, 2000, 1000}));
    // A request that carries on after a short one gets its own progress call too.
    EXPECT_EQ(std::count(journal.events.begin(), journal.events.end(), "progress"), 5);
}

TEST(ChunkLoop, AChunkThatTakesNothingRaisesInsteadOfRepeatingForever)
{
    RecordingLogger log;
    ChunkJournal journal;
    journal.limit = 0;
    const std::vector<std::uint8_t> data(10, 0);

    try {
        journal.Write(data);
        FAIL() << "no error raised";
    } catch (const quor::common::PrintDeviceWriteException& error) {
        EXPECT_EQ(error.Message(), L"Unable to write data to UsbPrint device");
        EXPECT_EQ(error.Source(), L"UsbPrintDevice::WriteBytes()");
    }
    // The first request that takes nothing ends the loop; it is not tried again.
    EXPECT_EQ(journal.requestSizes.size(), 1u);
    // The log has two entries: the cause with the path of the device, then the exception that is
    // raised.
    EXPECT_EQ(log.Errors(),
              (std::vector<std::wstring>{
                  L"UsbPrintDevice::WriteBytes(usb-test-device) failed: no progress",
                  L"UsbPrintDevice::WriteBytes(): UsbPrintDeviceWriteException: Unable to write "
                  L"data to UsbPrint device"}));
}

TEST(ChunkLoop, AChunkThatStopsTakingBytesHalfWayEndsTheLoop)
{
    // The earlier chunks were handed on in order; the error reaches the caller unchanged.
    RecordingLogger log;
    std::vector<std::uint64_t> sizes;
    const std::vector<std::uint8_t> data(9000, 0);
    // The size is recorded before the test, so the first two calls take everything and the third,
    // for the last 9000 - 8192 = 808 bytes, takes nothing.
    auto writer = [&sizes](const std::uint8_t*, std::uint64_t count) -> std::uint64_t {
        sizes.push_back(count);
        return sizes.size() < 3 ? count : 0;
    };
    EXPECT_THROW(WriteInChunks(Path, data.data(), data.size(), 4096, nullptr, writer),
                 quor::common::PrintDeviceWriteException);
    EXPECT_EQ(sizes, (std::vector<std::uint64_t>{4096, 4096, 808}));
}

TEST(ChunkLoop, WithoutACallbackTheChunksStillGoOut)
{
    ChunkJournal journal;
    const std::vector<std::uint8_t> data(8193, 0);
    // This test calls WriteInChunks itself to pass no progress callback, so it must set the start
    // that Write would have set.
    journal.start = data.data();
    EXPECT_EQ(WriteInChunks(Path, data.data(), data.size(), 4096, nullptr, journal.Writer()),
              8193u);
    EXPECT_EQ(journal.requestSizes, (std::vector<std::uint64_t>{4096, 4096, 1}));
}

} // namespace
