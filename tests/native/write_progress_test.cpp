// The progress of a block as the route's transport reports it, for the C API's callback and the
// tool's bar alike: one step per chunk the transport cuts, counts that are the block's (never the
// framing byte), nothing for the frames around the block, and an end that says whether the block
// went out whole.
#include "route/write_progress.h"

#include "common/exception.h"
#include "common/print_device.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using quor::native::ProgressTransport;
using quor::native::WriteProgress;
using Bytes = std::vector<std::uint8_t>;

// A chunked transport (chunkSize 0: it takes every write whole) that records the size of each
// raw write and fails the one numbered failAt.
class RecordingTransport : public quor::common::PrintDeviceBase {
public:
    RecordingTransport(std::uint64_t chunkSize, int failAt = -1)
        : PrintDeviceBase(L"recording"), chunkSize(chunkSize), failAt(failAt)
    {
    }

    std::uint64_t WriteBytes(const std::uint8_t* /*buffer*/, std::uint64_t bufSize) override
    {
        if (static_cast<int>(writes.size()) == failAt) {
            throw quor::common::PrintDeviceWriteException(L"gone", L"RecordingTransport");
        }
        std::uint64_t left = bufSize;
        while (left > 0) {
            const std::uint64_t piece = chunkSize == 0 ? left : std::min(left, chunkSize);
            writes.push_back(piece);
            left -= piece;
        }
        return bufSize;
    }
    std::uint64_t ReadBytes(std::uint8_t* /*buffer*/, std::uint64_t /*bufSize*/) override
    {
        return 0;
    }
    void RegisterWriteProgressCallback(std::function<void()> /*callback*/) override {}
    void DeregisterWriteProgressCallback() override {}
    std::uint64_t GetBufferChunkSize() const override { return chunkSize; }

    std::vector<std::uint64_t> writes;

private:
    std::uint64_t chunkSize;
    int failAt;
};

struct Steps : WriteProgress {
    using WriteProgress::WriteProgress;
    void BeginWrite(std::uint64_t chunkSize) override { text += "begin " + N(chunkSize) + ";"; }
    void ChunkStarting(std::uint64_t offset) override { text += " at " + N(offset); }
    void ChunkWritten(std::uint64_t done) override { text += " done " + N(done) + ";"; }
    void EndWrite(bool complete) override { text += complete ? " end" : " cut"; }
    static std::string N(std::uint64_t n) { return std::to_string(n); }
    std::string text;
};

TEST(WriteProgress, EachChunkOfTheBlockIsOneStepWithTheBlocksOwnCounts)
{
    struct Case {
        const char* name;
        std::uint64_t chunkSize;
        std::size_t blockSize;
        std::string steps;
    };
    const Case cases[] = {
        {"three chunks", 4096, 10000,
         "begin 4096; at 0 done 4096; at 4096 done 8192; at 8192 done 10000; done 10000; end"},
        // Whole packets: the chunks go out in place, the framing byte in a piece of its own that
        // is no step of the block.
        {"two whole chunks", 4096, 8192,
         "begin 4096; at 0 done 4096; at 4096 done 8192; done 8192; done 8192; end"},
        {"a short block", 4096, 100, "begin 4096; at 0 done 100; done 100; end"},
        {"a transport without chunks", 0, 5000, "begin 5000; at 0 done 5000; done 5000; end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes block(c.blockSize, 0x55);
        Steps steps(block);
        ProgressTransport<RecordingTransport> transport(&steps, c.chunkSize);
        EXPECT_EQ(transport.Write(block), block.size());
        EXPECT_EQ(steps.text, c.steps);

        // The same block held elsewhere (print data read into memory of its own), as a view.
        const std::unique_ptr<std::uint8_t[]> held(new std::uint8_t[c.blockSize]());
        const quor::common::ByteView view(held.get(), c.blockSize);
        Steps viewSteps(view);
        ProgressTransport<RecordingTransport> viewTransport(&viewSteps, c.chunkSize);
        EXPECT_EQ(viewTransport.WriteView(view), c.blockSize);
        EXPECT_EQ(viewSteps.text, c.steps);
        EXPECT_EQ(viewTransport.writes, transport.writes);
    }
}

TEST(WriteProgress, FramesAroundTheBlockAreNotReported)
{
    const Bytes block(300, 1);
    Steps steps(block);
    ProgressTransport<RecordingTransport> transport(&steps, 4096);
    // A frame with the block's very bytes is still another frame.
    const Bytes copy = block;
    transport.Write(Bytes{0x1B, 0x41, 0x01});
    transport.Write(copy);
    // So is a frame of the block's first bytes.
    transport.WriteView({block.data(), 100});
    EXPECT_EQ(steps.text, "");
    EXPECT_EQ(transport.writes, (std::vector<std::uint64_t>{3, 300, 100}));

    ProgressTransport<RecordingTransport> silent(nullptr, 4096);
    EXPECT_EQ(silent.Write(block), block.size());
}

TEST(WriteProgress, AWriteThatRaisesEndsCutShort)
{
    const Bytes block(10000, 1);
    Steps steps(block);
    ProgressTransport<RecordingTransport> transport(&steps, 4096, 2);
    EXPECT_THROW(transport.Write(block), quor::common::PrintDeviceWriteException);
    EXPECT_EQ(steps.text, "begin 4096; at 0 done 4096; at 4096 done 8192; at 8192 cut");
}

} // namespace
