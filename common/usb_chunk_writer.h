#pragma once
// The USB transport cuts every write into chunks so that each request stays well within its
// time limit. The loop is the same on every platform; only the writing of one chunk differs, so
// it is a template over that step and can be driven by a stand-in in tests.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>

namespace quor::common {

// Logs "UsbPrintDevice::WriteBytes(<path>) failed: no progress" and raises
// PrintDeviceWriteException: a chunk that the system accepts without taking a single byte would
// otherwise be sent again forever.
[[noreturn]] void RaiseNoWriteProgress(const std::wstring& devicePath);

// Writes buffer[0, bufSize) as chunks of at most chunkSize bytes, calling progress (when set)
// before each chunk. writeChunk(const uint8_t* chunk, uint64_t count) returns the bytes the
// system took; a short chunk is followed by one that starts at the first byte not taken.
// Returns the sum of the chunks' results; zero bytes write nothing and call nothing.
template <class ChunkWriter>
std::uint64_t WriteInChunks(const std::wstring& devicePath, const std::uint8_t* buffer,
                            std::uint64_t bufSize, std::uint64_t chunkSize,
                            const std::function<void()>& progress, ChunkWriter&& writeChunk)
{
    std::uint64_t written = 0;
    while (written < bufSize) {
        if (progress) {
            progress();
        }
        const std::uint64_t count = std::min(bufSize - written, chunkSize);
        const std::uint64_t taken = writeChunk(buffer + written, count);
        if (taken == 0) {
            RaiseNoWriteProgress(devicePath);
        }
        written += taken;
    }
    return written;
}

} // namespace quor::common
