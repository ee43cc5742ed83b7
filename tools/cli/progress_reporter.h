#pragma once
// Shows how far a long write (print data, a firmware block) has got, one step per chunk the USB
// transport sends. On a terminal it redraws one bar; anywhere else (a log file, a pipe, a test)
// it writes one plain line per chunk, which can be read and counted afterwards.
#include <cstdint>
#include <ostream>
#include <vector>

namespace tp7xx::cli {

class ProgressReporter {
public:
    // Reports the write of `payload` only; the short commands around it (status requests, the
    // end of the exchange, a firmware header) are not shown.
    ProgressReporter(std::ostream& out, bool terminal, const std::vector<std::uint8_t>& payload);

    // True when this write carries the payload (also with the one framing byte behind it).
    bool IsPayload(const std::uint8_t* buffer, std::uint64_t size) const;

    void BeginWrite(std::uint64_t size, std::uint64_t chunkSize);
    // Called before each chunk goes out.
    void ChunkStarting();
    void EndWrite(bool complete);

private:
    void DrawBar(std::uint64_t done) const;

    std::ostream& out;
    const bool terminal;
    const std::vector<std::uint8_t>& payload;
    std::uint64_t size = 0;
    std::uint64_t chunkSize = 1;
    std::uint64_t chunks = 0;
    std::uint64_t chunk = 0;
};

} // namespace tp7xx::cli
