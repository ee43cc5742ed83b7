#pragma once
// Progress of one block (print data, a firmware block) for the C caller's callback. The device
// classes build their transport themselves and write the short frames around a block (status
// requests, a firmware header, the end of the exchange) through the same transport, so the
// transport tells the block from the rest by identity: the block is the caller's own vector,
// which the device classes hand on by reference.
#include "native/export/tp7xx.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace quor::capi {

class PayloadProgress {
public:
    PayloadProgress(const std::vector<std::uint8_t>& payload, tp7xx_progress_callback callback,
                    void* context)
        : payload(payload), callback(callback), context(context)
    {
    }

    bool IsPayload(const std::vector<std::uint8_t>& frame) const { return &frame == &payload; }

    // The framing byte behind a block is not the caller's: the count stops at the block's
    // length, and a piece that only carries that byte reports nothing new.
    void Written(std::uint64_t bytes)
    {
        const std::uint64_t total = payload.size();
        const std::uint64_t done = std::min(bytes, total);
        if (callback == nullptr || done <= reported) {
            return;
        }
        reported = done;
        callback(context, done, total);
    }

    void Restart() { reported = 0; }

private:
    const std::vector<std::uint8_t>& payload;
    tp7xx_progress_callback callback;
    void* context;
    std::uint64_t reported = 0;
};

// A transport that reports the progress of the block. Pieces are the transport's own chunks
// (USB: 4096 bytes), handed over one at a time, so a chunk that the system takes in two
// requests still counts once; a transport without chunks (TCP) takes the block in one piece.
template <class Transport>
class PayloadReportingTransport : public Transport {
public:
    template <class... Arguments>
    explicit PayloadReportingTransport(PayloadProgress* progress, Arguments&&... arguments)
        : Transport(std::forward<Arguments>(arguments)...), progress(progress)
    {
    }

    std::uint64_t Write(const std::vector<std::uint8_t>& data) override
    {
        if (progress == nullptr || !progress->IsPayload(data)) {
            return Transport::Write(data);
        }
        progress->Restart();
        writingPayload = true;
        payloadWritten = 0;
        try {
            const std::uint64_t written = Transport::Write(data);
            writingPayload = false;
            return written;
        } catch (...) {
            writingPayload = false;
            throw;
        }
    }

    std::uint64_t WriteBytes(const std::uint8_t* buffer, std::uint64_t bufSize) override
    {
        if (!writingPayload) {
            return Transport::WriteBytes(buffer, bufSize);
        }
        const std::uint64_t chunk = this->GetBufferChunkSize();
        const std::uint64_t piece = chunk == 0 ? bufSize : chunk;
        std::uint64_t written = 0;
        for (std::uint64_t offset = 0; offset < bufSize; offset += piece) {
            const std::uint64_t taken =
                Transport::WriteBytes(buffer + offset, std::min(piece, bufSize - offset));
            written += taken;
            if (taken == 0) {
                break; // the caller sees the short count
            }
            // A block whose length is a multiple of 64 goes out in two writes (its whole chunks,
            // then the rest with the framing byte): the count runs on across both.
            progress->Written(payloadWritten + written);
        }
        payloadWritten += written;
        return written;
    }

private:
    PayloadProgress* progress;
    bool writingPayload = false;
    std::uint64_t payloadWritten = 0;
};

} // namespace quor::capi
