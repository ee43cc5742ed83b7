#pragma once
// Shows how far a long write (print data, a firmware block) has got, one step per chunk the
// transport sends (USB: 4096 bytes; a network printer takes the block in one). On a terminal it redraws one bar, a few times a second at most; anywhere else
// (a log file, a pipe) it writes at most one plain line a second and one final line, so a large
// firmware image does not fill a log with thousands of lines.
#include "route/write_progress.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

namespace tp7xx::cli {

class ProgressReporter : public quor::native::WriteProgress {
public:
    using SteadyNow = std::function<std::chrono::steady_clock::time_point()>;

    // Reports the write of `payload` only; the short commands around it (status requests, the
    // end of the exchange, a firmware header) are not shown. `label` starts every line
    // ("block 2 of 3: "); `now` is the clock the rate limit reads.
    ProgressReporter(std::ostream& out, bool terminal, quor::common::ByteView payload,
                     std::string label = {}, SteadyNow now = std::chrono::steady_clock::now);

    void BeginWrite(std::uint64_t chunkSize) override;
    // Called before each chunk goes out, with the chunk's offset in the write. The framing byte
    // behind a payload of whole packets is the transport's business: a chunk that carries only
    // that byte is no chunk of the payload, and people are shown the size of their file.
    void ChunkStarting(std::uint64_t offset) override;
    void EndWrite(bool complete) override;

private:
    void Show(std::uint64_t done, std::uint64_t chunk, bool final);
    void DrawBar(std::uint64_t done, std::uint64_t chunk) const;

    std::ostream& out;
    const bool terminal;
    const std::string label;
    const SteadyNow now;
    std::uint64_t chunkSize = 1;
    std::uint64_t chunks = 0;
    std::uint64_t chunk = 0;
    std::chrono::steady_clock::time_point lastShown;
    bool barDrawn = false;
};

} // namespace tp7xx::cli
