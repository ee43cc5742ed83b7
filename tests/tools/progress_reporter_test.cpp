// What a long write looks like on a terminal and in a log: counts that match the file, and a
// log that gets at most one line a second plus the final one.
#include "tools/cli/progress_reporter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace {

using tp7xx::cli::ProgressReporter;
using Bytes = std::vector<std::uint8_t>;
using Steady = std::chrono::steady_clock;

// A clock that moves only when the test says so.
struct FakeSteady {
    Steady::time_point now{};
    ProgressReporter::SteadyNow Function()
    {
        return [this] { return now; };
    }
};

// Chunks of 4096 as the transport cuts them, `wireSize` bytes in all, `step` apart in time.
void WriteInChunks(ProgressReporter& reporter, FakeSteady& clock, std::uint64_t wireSize,
                   std::chrono::milliseconds step)
{
    reporter.BeginWrite(4096);
    for (std::uint64_t offset = 0; offset < wireSize; offset += 4096) {
        clock.now += step;
        reporter.ChunkStarting(offset);
    }
    reporter.EndWrite(true);
}

TEST(ProgressReporter, OnATerminalOneBarIsRedrawnAndEndsFull)
{
    const Bytes payload(10000, 1);
    std::ostringstream out;
    FakeSteady clock;
    ProgressReporter reporter(out, true, payload, {}, clock.Function());
    WriteInChunks(reporter, clock, payload.size(), std::chrono::milliseconds(200));
    const std::string text = out.str();
    EXPECT_NE(text.find("\r[..............................] chunk 1/3, 0/10000 bytes"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\r[############..................] chunk 2/3, 4096/10000 bytes"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\r[##############################] chunk 3/3, 10000/10000 bytes\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find('\n'), text.size() - 1);
}

// The counts are the file's: the framing byte behind a payload of whole packets is no chunk of
// its own, so 4096 bytes are one chunk and 8192 bytes two.
TEST(ProgressReporter, CountsAreThoseOfTheFile)
{
    struct Case {
        std::size_t size;
        std::size_t wireSize;
        const char* finalLine;
    };
    const Case cases[] = {
        {4096, 4097, "progress: chunk 1 of 1, 4096 of 4096 bytes\n"},
        {8192, 8193, "progress: chunk 2 of 2, 8192 of 8192 bytes\n"},
        {10000, 10000, "progress: chunk 3 of 3, 10000 of 10000 bytes\n"},
        {100, 100, "progress: chunk 1 of 1, 100 of 100 bytes\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const Bytes payload(c.size, 1);
        std::ostringstream out;
        FakeSteady clock;
        ProgressReporter reporter(out, false, payload, {}, clock.Function());
        WriteInChunks(reporter, clock, c.wireSize, std::chrono::milliseconds(1));
        EXPECT_EQ(out.str(), c.finalLine);
    }
}

// 50 MB at 200 chunks a second: a line a second, not one per chunk.
TEST(ProgressReporter, ALogGetsAtMostOneLineASecondAndTheFinalLine)
{
    const Bytes payload(50u * 1000 * 1000, 1);
    std::ostringstream out;
    FakeSteady clock;
    ProgressReporter reporter(out, false, payload, "block 1 of 2: ", clock.Function());
    WriteInChunks(reporter, clock, payload.size(), std::chrono::milliseconds(5));
    const std::string text = out.str();
    const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    const std::size_t chunks = (payload.size() + 4095) / 4096;
    const std::size_t seconds = chunks * 5 / 1000;
    EXPECT_GE(lines, seconds);
    EXPECT_LE(lines, seconds + 1);
    const std::string last = "block 1 of 2: progress: chunk 12208 of 12208, 50000000 of 50000000 "
                             "bytes\n";
    ASSERT_GE(text.size(), last.size());
    EXPECT_EQ(text.substr(text.size() - last.size()), last);
}

TEST(ProgressReporter, AWriteCutShortSaysWhereItStopped)
{
    const Bytes payload(10000, 1);
    std::ostringstream out;
    FakeSteady clock;
    ProgressReporter reporter(out, false, payload, {}, clock.Function());
    reporter.BeginWrite(4096);
    reporter.ChunkStarting(0);
    reporter.ChunkStarting(4096);
    reporter.EndWrite(false);
    EXPECT_EQ(out.str(), "progress: chunk 2 of 3, 4096 of 10000 bytes\nstopped in chunk 2 of 3\n");
}

} // namespace
