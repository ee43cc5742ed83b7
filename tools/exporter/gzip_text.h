#pragma once
// A text kept gzip-compressed (RFC 1952, through zlib): the round's exposition is written into it
// piece by piece as it is rendered, so that the whole text never sits in memory (22 MB at 4000
// printers, a twentieth of that compressed). A scraper that takes gzip (Prometheus does) gets it
// as it is; another one gets it inflated piece by piece as it is sent.
#include "tools/exporter/http_server.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tp7xx::exporter {

struct GzipText {
    std::string bytes;           // the gzip stream
    std::uint64_t plainSize = 0; // the text's own length
};

class GzipWriter {
public:
    // `expected`: about how many compressed bytes will come (the last exposition's), so that the
    // stream is not copied as it grows.
    explicit GzipWriter(std::size_t expected = 0);
    ~GzipWriter();
    GzipWriter(const GzipWriter&) = delete;
    GzipWriter& operator=(const GzipWriter&) = delete;

    void Write(std::string_view text);
    // The whole stream; the writer is done then.
    std::shared_ptr<const GzipText> Finish();

private:
    struct Stream;
    void Deflate(std::string_view text, int flush);

    std::unique_ptr<Stream> stream;
    std::shared_ptr<GzipText> out;
};

// The text inflated as it is sent, for a client that takes no gzip.
std::shared_ptr<HttpBodySource> InflatedBody(std::shared_ptr<const GzipText> text);

// The whole text, for a test or a check.
std::string Inflated(const GzipText& text);

} // namespace tp7xx::exporter
