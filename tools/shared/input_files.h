#pragma once
// Checks of the files the user hands the tool, all made before any printer is contacted. Each
// failure raises UsageError with a message that names the file and what is wrong with it.
#include "common/byte_view.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tp7xx::cli {

// The largest input the tool sends as one frame: a firmware block declares its length in a
// 32-bit field, and print data goes out in one frame of the same bound.
constexpr std::uint64_t MaxFrameFileBytes = 0xFFFFFFFFu;

// The whole file in one sized read. Refused: a path that does not exist or cannot be opened, a
// directory or anything else that is not a regular file, an empty file, a file larger than
// maxBytes, and a file that changes size while it is read.
std::vector<std::uint8_t> ReadInputFile(const std::string& path, const std::string& what,
                                        std::uint64_t maxBytes = MaxFrameFileBytes);

// A file's bytes in memory of their own that nothing fills before the read does (a vector zeroes
// its bytes first): what print data is sent from, so that a long file costs its read and no more.
class InputBytes {
public:
    InputBytes(std::unique_ptr<std::uint8_t[]> bytes, std::uint64_t size)
        : bytes(std::move(bytes)), size(size)
    {
    }

    // Valid while this lives.
    quor::common::ByteView View() const { return {bytes.get(), size}; }
    std::uint64_t Size() const { return size; }

private:
    std::unique_ptr<std::uint8_t[]> bytes;
    std::uint64_t size;
};

// The same read and the same refusals as ReadInputFile.
InputBytes ReadInputBytes(const std::string& path, const std::string& what,
                          std::uint64_t maxBytes = MaxFrameFileBytes);

// A record of exactly `length` bytes, from a file holding the bytes themselves or the hex text
// the tool prints ("01 0A FF ...", any white space between the pairs).
std::vector<std::uint8_t> ReadRecordFile(const std::string& path, const std::string& what,
                                         std::size_t length);

// A file the result goes to. Checked when it is made, before the printer is asked, so that a
// reply is never read only to be dropped; an existing file is replaced only by Write.
class OutputFile {
public:
    explicit OutputFile(std::string path);
    const std::string& Path() const { return path; }
    // NoResult when the write fails.
    void Write(const std::vector<std::uint8_t>& bytes) const;

private:
    std::string path;
};

// A decimal number, or hexadecimal behind "0x", within [minimum, maximum]; UsageError otherwise.
std::uint64_t ParseNumber(const std::string& text, const std::string& what, std::uint64_t minimum,
                          std::uint64_t maximum);

} // namespace tp7xx::cli
