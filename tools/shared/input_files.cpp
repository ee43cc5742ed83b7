#include "tools/shared/input_files.h"

#include "common/quoted_input.h"
#include "tools/shared/cli_errors.h"
#include "tools/shared/number_text.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>

namespace tp7xx::cli {
namespace {

namespace fs = std::filesystem;

// Paths arrive as UTF-8 on every system; Windows opens them through the wide path.
fs::path PathOf(const std::string& text) { return fs::u8path(text); }

std::string Quoted(const std::string& what, const std::string& path)
{
    return what + " " + quor::common::QuotedInput(path);
}

// The size of a regular file; UsageError for anything that cannot be sent as it stands.
std::uint64_t RegularFileSize(const std::string& path, const std::string& what,
                              std::uint64_t maxBytes)
{
    std::error_code error;
    const fs::file_status status = fs::status(PathOf(path), error);
    if (error || !fs::exists(status)) {
        throw UsageError(Quoted(what, path) +
                         " cannot be read: " + (error ? error.message() : "no such file"));
    }
    if (fs::is_directory(status)) {
        throw UsageError(Quoted(what, path) + " is a folder, not a file");
    }
    if (!fs::is_regular_file(status)) {
        throw UsageError(Quoted(what, path) + " is not a regular file");
    }
    const std::uint64_t size = fs::file_size(PathOf(path), error);
    if (error) {
        throw UsageError(Quoted(what, path) + " cannot be read: " + error.message());
    }
    if (size == 0) {
        throw UsageError(Quoted(what, path) + " is empty");
    }
    if (size > maxBytes) {
        throw UsageError(Quoted(what, path) + " holds " + std::to_string(size) +
                         " bytes; at most " + std::to_string(maxBytes) + " can be sent");
    }
    return size;
}

// The whole file in one sized read into the memory that room(size) gives; returns the size.
template <class Room>
std::uint64_t ReadWholeFile(const std::string& path, const std::string& what,
                            std::uint64_t maxBytes, Room&& room)
{
    const std::uint64_t size = RegularFileSize(path, what, maxBytes);
    std::ifstream file(PathOf(path), std::ios::binary);
    if (!file) {
        throw UsageError(Quoted(what, path) + " cannot be opened for reading");
    }
    std::uint8_t* const into = room(size);
    file.read(reinterpret_cast<char*>(into), static_cast<std::streamsize>(size));
    // One byte more would mean the file grew after its size was taken.
    if (static_cast<std::uint64_t>(file.gcount()) != size || file.peek() != EOF) {
        throw UsageError(Quoted(what, path) + " changed while it was read");
    }
    return size;
}

std::optional<std::vector<std::uint8_t>> HexText(const std::vector<std::uint8_t>& text)
{
    std::vector<std::uint8_t> bytes;
    int pending = -1;
    for (const std::uint8_t c : text) {
        if (std::isspace(c)) {
            if (pending >= 0) {
                return std::nullopt; // a single digit between spaces
            }
            continue;
        }
        if (!std::isxdigit(c)) {
            return std::nullopt;
        }
        const int digit = std::isdigit(c) ? c - '0' : std::tolower(c) - 'a' + 10;
        if (pending < 0) {
            pending = digit;
        } else {
            bytes.push_back(static_cast<std::uint8_t>(pending * 16 + digit));
            pending = -1;
        }
    }
    if (pending >= 0) {
        return std::nullopt;
    }
    return bytes;
}

} // namespace

std::vector<std::uint8_t> ReadInputFile(const std::string& path, const std::string& what,
                                        std::uint64_t maxBytes)
{
    std::vector<std::uint8_t> bytes;
    ReadWholeFile(path, what, maxBytes, [&](std::uint64_t size) {
        bytes.resize(static_cast<std::size_t>(size));
        return bytes.data();
    });
    return bytes;
}

InputBytes ReadInputBytes(const std::string& path, const std::string& what, std::uint64_t maxBytes)
{
    std::unique_ptr<std::uint8_t[]> bytes;
    const std::uint64_t size = ReadWholeFile(path, what, maxBytes, [&](std::uint64_t size) {
        // new[] of a byte leaves it as it is; make_unique would zero every byte first.
        bytes.reset(new std::uint8_t[static_cast<std::size_t>(size)]);
        return bytes.get();
    });
    return InputBytes(std::move(bytes), size);
}

std::vector<std::uint8_t> ReadRecordFile(const std::string& path, const std::string& what,
                                         std::size_t length)
{
    // Hex text of a record is three characters a byte, so a file of the record's own length
    // can only be the bytes themselves.
    const std::uint64_t textLimit = static_cast<std::uint64_t>(length) * 4 + 64;
    auto bytes = ReadInputFile(path, what, textLimit);
    if (bytes.size() == length) {
        return bytes;
    }
    const auto decoded = HexText(bytes);
    if (decoded && decoded->size() == length) {
        return *decoded;
    }
    const std::string holds = decoded ? "hex text of " + std::to_string(decoded->size()) + " bytes"
                                      : std::to_string(bytes.size()) + " bytes";
    throw UsageError(Quoted(what, path) + " holds " + holds + "; a record is exactly " +
                     std::to_string(length) + " bytes, or their hex text as 'ethernet get' " +
                     "prints it");
}

OutputFile::OutputFile(std::string path) : path(std::move(path))
{
    std::error_code error;
    if (fs::is_directory(PathOf(this->path), error)) {
        throw UsageError("output file " + quor::common::QuotedInput(this->path) +
                         " is a directory");
    }
    // Opened for appending, so that an existing file keeps its content until the result is
    // there to replace it; a file made only by this check is removed again.
    const bool existed = fs::exists(PathOf(this->path), error);
    std::ofstream probe(PathOf(this->path), std::ios::binary | std::ios::app);
    const bool writable = static_cast<bool>(probe);
    probe.close();
    if (!existed) {
        fs::remove(PathOf(this->path), error);
    }
    if (!writable) {
        throw UsageError("output file " + quor::common::QuotedInput(this->path) +
                         " cannot be written");
    }
}

void OutputFile::Write(const std::vector<std::uint8_t>& bytes) const
{
    std::ofstream file(PathOf(path), std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    file.close();
    if (!file) {
        throw NoResult("cannot write " + quor::common::QuotedInput(path));
    }
}

std::uint64_t ParseNumber(const std::string& text, const std::string& what, std::uint64_t minimum,
                          std::uint64_t maximum)
{
    std::string reason;
    const auto value = tools::NumberText::Parse(text, what, minimum, maximum, reason);
    if (!value) {
        throw UsageError(reason);
    }
    return *value;
}

} // namespace tp7xx::cli
