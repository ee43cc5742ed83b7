// What a long write looks like on a terminal and in a log.
#include "tools/cli/progress_reporter.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using tp7xx::cli::ProgressReporter;
using Bytes = std::vector<std::uint8_t>;

void WriteInChunks(ProgressReporter& reporter, std::uint64_t size)
{
    reporter.BeginWrite(size, 4096);
    for (std::uint64_t sent = 0; sent < size; sent += 4096) {
        reporter.ChunkStarting();
    }
    reporter.EndWrite(true);
}

TEST(ProgressReporter, OnATerminalOneBarIsRedrawnAndEndsFull)
{
    const Bytes payload(10000, 1);
    std::ostringstream out;
    ProgressReporter reporter(out, true, payload);
    WriteInChunks(reporter, payload.size());
    const std::string text = out.str();
    EXPECT_NE(text.find("\r[##########....................] 1/3 chunks, 4096/10000 bytes"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\r[##############################] 3/3 chunks, 10000/10000 bytes\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find('\n'), text.size() - 1);
}

// A payload of whole packets goes out with one framing byte behind it: one chunk more on the
// wire, but the bytes shown are the file's.
TEST(ProgressReporter, ElsewhereEachChunkIsOneLine)
{
    const Bytes payload(8192, 1);
    std::ostringstream out;
    ProgressReporter reporter(out, false, payload);
    WriteInChunks(reporter, payload.size() + 1);
    EXPECT_EQ(out.str(), "progress: chunk 1 of 3, 4096 of 8192 bytes\n"
                         "progress: chunk 2 of 3, 8192 of 8192 bytes\n"
                         "progress: chunk 3 of 3, 8192 of 8192 bytes\n");
}

TEST(ProgressReporter, OnlyThePayloadIsReported)
{
    Bytes payload(128, 7);
    std::ostringstream out;
    const ProgressReporter reporter(out, false, payload);
    Bytes framed = payload;
    framed.push_back(0);
    const Bytes statusRequest{0x1B, 0x41, 0x01};
    EXPECT_TRUE(reporter.IsPayload(payload.data(), payload.size()));
    EXPECT_TRUE(reporter.IsPayload(framed.data(), framed.size()));
    EXPECT_FALSE(reporter.IsPayload(statusRequest.data(), statusRequest.size()));
    Bytes other = payload;
    other[5] = 8;
    EXPECT_FALSE(reporter.IsPayload(other.data(), other.size()));
}

} // namespace
