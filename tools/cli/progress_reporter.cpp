#include "tools/cli/progress_reporter.h"

#include <algorithm>

namespace tp7xx::cli {
namespace {

constexpr std::uint64_t BarWidth = 30;
constexpr std::chrono::milliseconds LineInterval(1000);
constexpr std::chrono::milliseconds BarInterval(100);

} // namespace

ProgressReporter::ProgressReporter(std::ostream& out, bool terminal, quor::common::ByteView payload,
                                   std::string label, SteadyNow now)
    : WriteProgress(payload), out(out), terminal(terminal), label(std::move(label)),
      now(std::move(now))
{
}

void ProgressReporter::BeginWrite(std::uint64_t writeChunkSize)
{
    chunkSize = std::max<std::uint64_t>(writeChunkSize, 1);
    chunks = (Block().size() + chunkSize - 1) / chunkSize;
    chunk = 0;
    lastShown = now();
    barDrawn = false;
}

void ProgressReporter::ChunkStarting(std::uint64_t offset)
{
    if (offset >= Block().size()) {
        return;
    }
    chunk = std::min(offset / chunkSize + 1, chunks);
    const auto interval = terminal ? BarInterval : LineInterval;
    if (now() - lastShown >= interval || (terminal && !barDrawn)) {
        Show(std::min<std::uint64_t>(Block().size(), offset), chunk, false);
    }
}

void ProgressReporter::EndWrite(bool complete)
{
    // A write cut short has delivered the chunks before the one in flight.
    const std::uint64_t before = chunk > 0 ? (chunk - 1) * chunkSize : 0;
    const std::uint64_t done =
        complete ? Block().size() : std::min<std::uint64_t>(Block().size(), before);
    if (complete) {
        chunk = chunks;
    }
    Show(done, chunk, true);
    if (!complete) {
        out << label << "stopped in chunk " << chunk << " of " << chunks << '\n' << std::flush;
    }
}

void ProgressReporter::Show(std::uint64_t done, std::uint64_t shownChunk, bool final)
{
    lastShown = now();
    if (terminal) {
        DrawBar(done, shownChunk);
        barDrawn = true;
        if (final) {
            out << '\n' << std::flush;
        }
        return;
    }
    out << label << "progress: chunk " << shownChunk << " of " << chunks << ", " << done << " of "
        << Block().size() << " bytes\n"
        << std::flush;
}

void ProgressReporter::DrawBar(std::uint64_t done, std::uint64_t shownChunk) const
{
    const std::uint64_t size = Block().size();
    const std::uint64_t filled = size == 0 ? BarWidth : done * BarWidth / size;
    out << '\r' << label << '[' << std::string(filled, '#') << std::string(BarWidth - filled, '.')
        << "] chunk " << shownChunk << "/" << chunks << ", " << done << "/" << size << " bytes"
        << std::flush;
}

} // namespace tp7xx::cli
