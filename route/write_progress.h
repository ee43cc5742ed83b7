#pragma once
// How far the write of one block (print data, a firmware block) has got, for whoever shows it:
// the C API's progress callback, the tool's bar. The device classes build their transport
// themselves and write the short frames around a block (status requests, a firmware header, the
// end of the exchange) through the same transport, so the transport tells the block from the
// rest by identity: the block is the caller's own bytes, which the device classes hand on in
// place (a vector by reference, a view of bytes held elsewhere as it is).
#include "common/byte_view.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace quor::native {

// Every step is called on the writing thread, between two requests of the transport.
class WriteProgress {
public:
    // The bytes must outlive the write.
    explicit WriteProgress(common::ByteView block) : block(block) {}
    virtual ~WriteProgress() = default;
    WriteProgress(const WriteProgress&) = delete;
    WriteProgress& operator=(const WriteProgress&) = delete;

    bool IsBlock(common::ByteView frame) const { return frame.SameBytes(block); }
    common::ByteView Block() const { return block; }

    // The block's write begins; it goes out in pieces of chunkSize bytes (USB: 4096; a transport
    // that does not cut a write in chunks takes the block as one piece).
    virtual void BeginWrite(std::uint64_t /*chunkSize*/) {}
    // A piece is about to go out; offset is how many of the block's bytes went before it. The
    // framing byte behind a block of whole packets is the transport's: a piece that carries
    // only that byte is not announced.
    virtual void ChunkStarting(std::uint64_t /*offset*/) {}
    // A piece went out: done of the block's bytes are written so far (never more than its size).
    virtual void ChunkWritten(std::uint64_t /*done*/) {}
    // The write ended, with the whole block or, raised or cut short, without.
    virtual void EndWrite(bool /*complete*/) {}

private:
    common::ByteView block;
};

// A transport that reports the write of a block to its WriteProgress. Pieces are the
// transport's own chunks, handed over one at a time, so a chunk that the system takes in two
// requests still counts once, and a block whose length is a multiple of 64 (its whole chunks,
// then the rest with the framing byte, in two writes) counts on across both.
template <class Transport>
class ProgressTransport : public Transport {
public:
    // progress may be null: the transport then reports nothing.
    template <class... Arguments>
    explicit ProgressTransport(WriteProgress* progress, Arguments&&... arguments)
        : Transport(std::forward<Arguments>(arguments)...), progress(progress)
    {
    }

    std::uint64_t Write(const std::vector<std::uint8_t>& data) override
    {
        return WriteReported(data, [&] { return Transport::Write(data); });
    }

    std::uint64_t WriteView(common::ByteView frame) override
    {
        return WriteReported(frame, [&] { return Transport::WriteView(frame); });
    }

    std::uint64_t WriteBytes(const std::uint8_t* buffer, std::uint64_t bufSize) override
    {
        if (!writing) {
            return Transport::WriteBytes(buffer, bufSize);
        }
        const std::uint64_t total = progress->Block().size();
        const std::uint64_t chunk = this->GetBufferChunkSize();
        const std::uint64_t piece = chunk == 0 ? bufSize : chunk;
        std::uint64_t written = 0;
        for (std::uint64_t offset = 0; offset < bufSize; offset += piece) {
            const std::uint64_t size = std::min(piece, bufSize - offset);
            if (handed < total) {
                progress->ChunkStarting(handed);
            }
            const std::uint64_t took = Transport::WriteBytes(buffer + offset, size);
            written += took;
            handed = std::min(total, handed + size);
            taken += took;
            if (took == 0) {
                break; // the caller sees the short count
            }
            progress->ChunkWritten(std::min(total, taken));
        }
        return written;
    }

private:
    // The transport's framed write of `data` (write()), reported when it is the block.
    template <class FramedWrite>
    std::uint64_t WriteReported(common::ByteView data, FramedWrite&& write)
    {
        if (progress == nullptr || !progress->IsBlock(data)) {
            return write();
        }
        const std::uint64_t chunk = this->GetBufferChunkSize();
        progress->BeginWrite(chunk == 0 ? data.size() : chunk);
        writing = true;
        handed = 0;
        taken = 0;
        try {
            const std::uint64_t written = write();
            writing = false;
            // A transport that sends the block and its framing byte in one call of its own
            // passes no piece through WriteBytes.
            progress->ChunkWritten(std::min<std::uint64_t>(written, data.size()));
            progress->EndWrite(written == data.size());
            return written;
        } catch (...) {
            writing = false;
            progress->EndWrite(false);
            throw;
        }
    }

    WriteProgress* progress;
    bool writing = false;
    std::uint64_t handed = 0; // bytes of the block handed to the transport so far
    std::uint64_t taken = 0;  // bytes the transport reported written so far
};

} // namespace quor::native
