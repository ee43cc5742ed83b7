#include "tools/exporter/gzip_text.h"

#include <zlib.h>

#include <stdexcept>

namespace tp7xx::exporter {
namespace {

// zlib's fastest level: the exposition repeats itself enough that it still shrinks about
// twenty-fold, and a scrape that waits for a new one waits least.
constexpr int Level = 1;
// 15 bits of window, +16: a gzip header and trailer around the deflate stream.
constexpr int GzipWindowBits = 15 + 16;
constexpr int MemoryLevel = 8;
constexpr std::size_t OutputStep = 64 * 1024;

} // namespace

struct GzipWriter::Stream {
    z_stream z{};
};

GzipWriter::GzipWriter(std::size_t expected)
    : stream(std::make_unique<Stream>()), out(std::make_shared<GzipText>())
{
    out->bytes.reserve(expected + expected / 8 + OutputStep);
    if (deflateInit2(&stream->z, Level, Z_DEFLATED, GzipWindowBits, MemoryLevel,
                     Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("zlib cannot start a gzip stream");
    }
}

GzipWriter::~GzipWriter() { deflateEnd(&stream->z); }

void GzipWriter::Write(std::string_view text)
{
    out->plainSize += text.size();
    Deflate(text, Z_NO_FLUSH);
}

void GzipWriter::Deflate(std::string_view text, int flush)
{
    z_stream& z = stream->z;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    int status = Z_OK;
    do {
        const std::size_t used = out->bytes.size();
        out->bytes.resize(used + OutputStep);
        z.next_out = reinterpret_cast<Bytef*>(out->bytes.data() + used);
        z.avail_out = static_cast<uInt>(OutputStep);
        status = deflate(&z, flush);
        out->bytes.resize(used + OutputStep - z.avail_out);
        if (status == Z_STREAM_ERROR) {
            throw std::runtime_error("zlib could not compress the text");
        }
    } while (z.avail_in > 0 || (flush == Z_FINISH && status != Z_STREAM_END));
}

std::shared_ptr<const GzipText> GzipWriter::Finish()
{
    Deflate({}, Z_FINISH);
    // Room left over by a stream that grew past its estimate goes back (a copy, so only then).
    if (out->bytes.capacity() > out->bytes.size() + out->bytes.size() / 4 + OutputStep) {
        out->bytes.shrink_to_fit();
    }
    std::shared_ptr<const GzipText> done = std::move(out);
    out = std::make_shared<GzipText>();
    return done;
}

namespace {

class Inflater final : public HttpBodySource {
public:
    explicit Inflater(std::shared_ptr<const GzipText> text) : text(std::move(text))
    {
        if (inflateInit2(&z, GzipWindowBits) != Z_OK) {
            throw std::runtime_error("zlib cannot start reading a gzip stream");
        }
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(this->text->bytes.data()));
        z.avail_in = static_cast<uInt>(this->text->bytes.size());
    }
    ~Inflater() override { inflateEnd(&z); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    std::uint64_t Size() const override { return text->plainSize; }

    std::string_view Next(std::size_t limit) override
    {
        if (ended) {
            return {};
        }
        piece.resize(std::min(limit, OutputStep));
        z.next_out = reinterpret_cast<Bytef*>(piece.data());
        z.avail_out = static_cast<uInt>(piece.size());
        const int status = inflate(&z, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END) {
            ended = true; // a short body: the server closes the connection
            return {};
        }
        ended = status == Z_STREAM_END;
        return {piece.data(), piece.size() - z.avail_out};
    }

private:
    std::shared_ptr<const GzipText> text;
    z_stream z{};
    std::string piece;
    bool ended = false;
};

} // namespace

std::shared_ptr<HttpBodySource> InflatedBody(std::shared_ptr<const GzipText> text)
{
    return std::make_shared<Inflater>(std::move(text));
}

std::string Inflated(const GzipText& text)
{
    // The inflater only reads the text it is given for as long as it lives.
    Inflater inflater(std::shared_ptr<const GzipText>(&text, [](const GzipText*) {}));
    std::string plain;
    plain.reserve(text.plainSize);
    for (std::string_view piece; !(piece = inflater.Next(OutputStep)).empty();) {
        plain.append(piece);
    }
    return plain;
}

} // namespace tp7xx::exporter
