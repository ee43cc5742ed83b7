#include "tools/cli/progress_reporter.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace tp7xx::cli {
namespace {

constexpr std::uint64_t BarWidth = 30;

} // namespace

ProgressReporter::ProgressReporter(std::ostream& out, bool terminal,
                                   const std::vector<std::uint8_t>& payload)
    : out(out), terminal(terminal), payload(payload)
{
}

bool ProgressReporter::IsPayload(const std::uint8_t* buffer, std::uint64_t writeSize) const
{
    const bool sizeFits = writeSize == payload.size() || writeSize == payload.size() + 1;
    return !payload.empty() && buffer != nullptr && sizeFits &&
           std::memcmp(buffer, payload.data(), payload.size()) == 0;
}

void ProgressReporter::BeginWrite(std::uint64_t writeSize, std::uint64_t writeChunkSize)
{
    // The framing byte behind a payload of whole packets is the transport's business; people
    // are shown the size of their file.
    size = std::min<std::uint64_t>(writeSize, payload.size());
    chunkSize = std::max<std::uint64_t>(writeChunkSize, 1);
    chunks = (writeSize + chunkSize - 1) / chunkSize;
    chunk = 0;
}

void ProgressReporter::ChunkStarting()
{
    ++chunk;
    chunks = std::max(chunks, chunk);
    const std::uint64_t sentAfter = std::min(size, chunk * chunkSize);
    if (terminal) {
        DrawBar(chunk - 1);
        return;
    }
    out << "progress: chunk " << chunk << " of " << chunks << ", " << sentAfter << " of " << size
        << " bytes\n"
        << std::flush;
}

void ProgressReporter::EndWrite(bool complete)
{
    if (!terminal) {
        return;
    }
    if (complete) {
        DrawBar(chunks);
    }
    out << '\n' << std::flush;
}

void ProgressReporter::DrawBar(std::uint64_t done) const
{
    const std::uint64_t filled = chunks == 0 ? BarWidth : done * BarWidth / chunks;
    const std::uint64_t sent = std::min(size, done * chunkSize);
    out << "\r[" << std::string(filled, '#') << std::string(BarWidth - filled, '.') << "] " << done
        << "/" << chunks << " chunks, " << sent << "/" << size << " bytes" << std::flush;
}

} // namespace tp7xx::cli
