#include "tools/exporter/web/http_connection.h"

#include "tools/exporter/web/request_target.h"

#include <boost/asio/write.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/status.hpp>

#include <array>
#include <cctype>
#include <cstring>

namespace tp7xx::exporter::web {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using boost::system::error_code;

// Read in small pieces: ten thousand idle connections each hold one such buffer.
constexpr std::size_t ReadChunk = 4096;
// A request's head (request line and header fields) may be at most this long.
constexpr std::uint32_t HeaderLimit = 8192;
// Plaintext written (and, with TLS, encrypted) per write where a body is not written whole: a
// large body is never held twice in full, nor a made one whole.
constexpr std::size_t PieceSize = 64 * 1024;
// After the last response of a connection, what the client still sends is read and dropped for
// at most this long, so that its unread bytes do not turn the close into a reset that loses the
// response.
constexpr std::chrono::milliseconds LingerTime(1000);

std::string Lower(std::string text)
{
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// A header field's text cannot end the head early: CR and LF become spaces.
std::string FieldText(std::string text)
{
    for (char& c : text) {
        if (c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    return text;
}

// SendAtOnce writes at most this much from another thread: the fleet's thread that answers a
// probe must not be kept from its printers by a large copy.
constexpr std::size_t AtOnceLimit = 64 * 1024;

// A response's head, for a body of `length` bytes.
std::string HeadText(const HttpResponse& response, std::uint64_t length, bool keepAlive)
{
    std::string text =
        "HTTP/1.1 " + std::to_string(response.status) + " " +
        std::string(http::obsolete_reason(static_cast<http::status>(response.status))) +
        "\r\nContent-Type: " + FieldText(response.contentType) +
        "\r\nContent-Length: " + std::to_string(length) + "\r\n";
    for (const auto& field : response.headers) {
        text += FieldText(field.first) + ": " + FieldText(field.second) + "\r\n";
    }
    if (!keepAlive) {
        text += "Connection: close\r\n";
    }
    text += "\r\n";
    return text;
}

HttpResponse ErrorResponse(int status, const std::string& why)
{
    HttpResponse response;
    response.status = status;
    response.body = why + "\n";
    return response;
}

} // namespace

HttpConnection::HttpConnection(asio::ip::tcp::socket socket, ConnectionHost& host,
                               std::unique_ptr<TlsSession> tls)
    : socket(std::move(socket)), deadline(this->socket.get_executor()), host(host),
      tls(std::move(tls)), phase(Phase::Handling)
{
}

HttpConnection::~HttpConnection() = default;

void HttpConnection::Start()
{
    readBuffer = std::make_unique<char[]>(ReadChunk);
    error_code ignored;
    socket.set_option(asio::ip::tcp::no_delay(true), ignored);
    // For SendAtOnce's writes: the I/O thread's own are asynchronous whatever the mode.
    socket.non_blocking(true, ignored);
    parser.emplace();
    parser->header_limit(HeaderLimit);
    parser->body_limit(MaxRequestBodyBytes);
    // A new connection: its TLS handshake and its first head within one deadline from now.
    EnterPhase(Phase::Head);
    Arm(host.Limits().headDeadline);
    Read();
}

void HttpConnection::EnterPhase(Phase next)
{
    phase = next;
    const bool waits = next == Phase::Head || next == Phase::Idle;
    if (waits && !waiting) {
        host.StartsWaiting(*this);
    } else if (!waits && waiting) {
        host.StopsWaiting(*this);
    }
}

void HttpConnection::Arm(std::chrono::milliseconds duration)
{
    const std::uint64_t generation = ++armed;
    deadline.expires_after(duration);
    deadline.async_wait([self = shared_from_this(), generation](const error_code& error) {
        if (!error && generation == self->armed) {
            self->Close(); // its time is up, whatever it has sent
        }
    });
}

void HttpConnection::Read()
{
    socket.async_read_some(asio::buffer(readBuffer.get(), ReadChunk),
                           [self = shared_from_this()](const error_code& error, std::size_t size) {
                               self->OnRead(error, size);
                           });
}

void HttpConnection::OnRead(const error_code& error, std::size_t size)
{
    if (phase == Phase::Closed) {
        return;
    }
    if (error) {
        Close(); // the client has gone; what it sent of a request goes with it
        return;
    }
    if (phase == Phase::Lingering) {
        Read();
        return;
    }
    if (!tls) {
        const auto room = plain.prepare(size);
        std::memcpy(room.data(), readBuffer.get(), size);
        plain.commit(size);
        Parse();
        return;
    }
    tls->FromPeer(readBuffer.get(), size);
    std::string clear;
    std::string toPeer;
    const TlsSession::State state = tls->Advance(clear, toPeer);
    if (!clear.empty()) {
        const auto room = plain.prepare(clear.size());
        std::memcpy(room.data(), clear.data(), clear.size());
        plain.commit(clear.size());
    }
    if (state == TlsSession::State::Failed || state == TlsSession::State::Closed) {
        // An alert tells a TLS client why; a client that spoke plain HTTP gets no HTTP back.
        if (toPeer.empty()) {
            Close();
        } else {
            SendToPeer(std::move(toPeer), &HttpConnection::Close);
        }
        return;
    }
    if (!toPeer.empty()) {
        SendToPeer(std::move(toPeer), &HttpConnection::Parse);
        return;
    }
    Parse();
}

void HttpConnection::SendToPeer(std::string bytes, void (HttpConnection::*next)())
{
    cipher = std::move(bytes);
    asio::async_write(socket, asio::buffer(cipher),
                      [self = shared_from_this(), next](const error_code& error, std::size_t) {
                          if (error || self->phase == Phase::Closed) {
                              self->Close();
                              return;
                          }
                          ((*self).*next)();
                      });
}

void HttpConnection::Parse()
{
    if (phase == Phase::Closed) {
        return;
    }
    bool armHead = false;
    if (phase == Phase::Idle) {
        if (plain.size() == 0) {
            Read();
            return;
        }
        // The next request has begun: its head has a deadline of its own from here, set once
        // it is known not to be here whole (one system call less for a request that is).
        EnterPhase(Phase::Head);
        armHead = true;
    }
    while (plain.size() > 0) {
        error_code error;
        const std::size_t used = parser->put(plain.data(), error);
        plain.consume(used);
        if (error == http::error::need_more) {
            break;
        }
        if (error) {
            RespondToParseError(error);
            return;
        }
        if (parser->is_done()) {
            Dispatch();
            return;
        }
        if (phase == Phase::Head && parser->is_header_done()) {
            EnterPhase(Phase::Body);
            Arm(host.Limits().bodyDeadline);
            armHead = false;
        }
        if (used == 0) {
            break;
        }
    }
    if (armHead) {
        Arm(host.Limits().headDeadline);
    }
    Read();
}

void HttpConnection::RespondToParseError(const error_code& error)
{
    keepAlive = false;
    headRequest = false;
    if (error == http::error::header_limit) {
        const auto* start = static_cast<const char*>(plain.data().data());
        const std::string_view received(start, plain.size());
        const std::size_t lineEnd = received.find("\r\n");
        Respond(lineEnd == std::string_view::npos || lineEnd >= HeaderLimit
                    ? ErrorResponse(414, "the request target is too long")
                    : ErrorResponse(431, "the request's header fields are too long (at most " +
                                             std::to_string(HeaderLimit) + " bytes)"));
    } else if (error == http::error::body_limit) {
        Respond(ErrorResponse(413, "the request's body is too long (at most " +
                                       std::to_string(MaxRequestBodyBytes) + " bytes)"));
    } else {
        Respond(ErrorResponse(400, "bad request: " + error.message()));
    }
}

void HttpConnection::Dispatch()
{
    EnterPhase(Phase::Handling);
    // No deadline while the server answers (the handler bounds its own time): the one set is
    // outdated, and replaced by the write's. It is not cancelled here, which would cost a
    // system call before the request is handed on.
    ++armed;
    auto& message = parser->get();
    keepAlive = message.keep_alive();
    headRequest = message.method() == http::verb::head;
    std::string why;
    auto target = DecodeTarget(message.target(), why);
    if (!target) {
        keepAlive = false;
        Respond(ErrorResponse(400, "bad request: " + why));
        return;
    }
    HttpRequest request;
    request.method = std::string(message.method_string());
    request.path = std::move(target->path);
    request.query = std::move(target->query);
    for (const auto& field : message) {
        request.headers.emplace_back(Lower(std::string(field.name_string())),
                                     std::string(field.value()));
    }
    request.body = std::move(message.body());
    {
        const std::lock_guard<std::mutex> hold(writer);
        awaitsAnswer = true;
    }
    host.Dispatch(shared_from_this(), std::move(request));
}

std::size_t HttpConnection::SendAtOnce(const HttpResponse& response)
{
    const std::string* payload = response.sharedBody ? response.sharedBody.get() : &response.body;
    if (tls || (!response.sharedBody && response.source) || payload->size() > AtOnceLimit) {
        return 0;
    }
    const std::lock_guard<std::mutex> hold(writer);
    if (!awaitsAnswer || headRequest) {
        return 0;
    }
    // Only one answer is written; the I/O thread takes it from here (its next request's wait).
    awaitsAnswer = false;
    const std::string text = HeadText(response, payload->size(), keepAlive);
    const std::array<asio::const_buffer, 2> buffers{asio::buffer(text), asio::buffer(*payload)};
    // Never waits (the socket is in non-blocking mode): what it does not take now is written by
    // the I/O thread.
    error_code error;
    const std::size_t written = socket.write_some(buffers, error);
    return error ? 0 : written;
}

void HttpConnection::Respond(HttpResponse response, std::size_t alreadySent)
{
    {
        const std::lock_guard<std::mutex> hold(writer);
        awaitsAnswer = false;
    }
    if (phase == Phase::Closed || phase == Phase::Writing || phase == Phase::Lingering) {
        return; // closed, or an answer after one
    }
    std::shared_ptr<const std::string> payload = std::move(response.sharedBody);
    std::shared_ptr<HttpBodySource> from;
    if (!payload && response.source) {
        from = std::move(response.source);
    } else if (!payload) {
        payload = std::make_shared<const std::string>(std::move(response.body));
    }
    const std::uint64_t length = payload ? payload->size() : from->Size();
    head = HeadText(response, length, keepAlive);
    body = std::move(payload);
    source = headRequest ? nullptr : std::move(from);
    if (headRequest) {
        body.reset();
    }
    sent = alreadySent;
    EnterPhase(Phase::Writing);
    if (!tls && !source && body && sent == head.size() + body->size()) {
        OnWritten({}); // SendAtOnce wrote it all
        return;
    }
    Arm(host.Limits().writeDeadline);
    if (tls || source || alreadySent > 0) {
        WritePiece();
        return;
    }
    // A text is written from where it lies, shared or not, with its head in one write.
    const std::array<asio::const_buffer, 2> buffers{
        asio::buffer(head), body ? asio::buffer(*body) : asio::const_buffer()};
    asio::async_write(socket, buffers,
                      [self = shared_from_this()](const error_code& error, std::size_t) {
                          self->OnWritten(error);
                      });
}

std::string_view HttpConnection::NextPlain(std::size_t limit)
{
    if (sent < head.size()) {
        const std::size_t size = std::min(limit, head.size() - sent);
        const std::string_view piece(head.data() + sent, size);
        sent += size;
        return piece;
    }
    if (body) {
        const std::size_t from = sent - head.size();
        const std::size_t size = std::min(limit, body->size() - from);
        sent += size;
        return {body->data() + from, size};
    }
    if (source) {
        const std::string_view piece = source->Next(limit);
        sent += piece.size();
        return piece;
    }
    return {};
}

void HttpConnection::WritePiece()
{
    const std::uint64_t total =
        head.size() + (body ? body->size() : 0) + (source ? source->Size() : 0);
    if (sent == total) {
        OnWritten({});
        return;
    }
    const std::string_view piece = NextPlain(PieceSize);
    if (piece.empty()) {
        Close(); // the source ended early: the client must not take a short body for a whole
        return;
    }
    const auto next = [self = shared_from_this()](const error_code& error, std::size_t) {
        if (error || self->phase == Phase::Closed) {
            self->Close();
            return;
        }
        self->WritePiece();
    };
    if (!tls) {
        asio::async_write(socket, asio::buffer(piece.data(), piece.size()), next);
        return;
    }
    cipher.clear();
    if (!tls->Send(piece.data(), piece.size(), cipher)) {
        Close();
        return;
    }
    asio::async_write(socket, asio::buffer(cipher), next);
}

void HttpConnection::OnWritten(const error_code& error)
{
    if (error || phase == Phase::Closed) {
        Close();
        return;
    }
    head.clear();
    body.reset();
    source.reset();
    if (!keepAlive) {
        Linger();
        return;
    }
    parser.emplace();
    parser->header_limit(HeaderLimit);
    parser->body_limit(MaxRequestBodyBytes);
    EnterPhase(Phase::Idle);
    Arm(host.Limits().idleTimeout);
    Parse(); // a request sent behind the last one may be here already
}

void HttpConnection::Linger()
{
    EnterPhase(Phase::Lingering);
    error_code ignored;
    socket.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
    Arm(LingerTime);
    Read();
}

void HttpConnection::Close()
{
    if (phase == Phase::Closed) {
        return;
    }
    EnterPhase(Phase::Closed);
    ++armed;
    deadline.cancel();
    error_code ignored;
    const std::lock_guard<std::mutex> hold(writer);
    awaitsAnswer = false;
    socket.close(ignored);
    body.reset();
    source.reset();
    host.Closed(*this);
}

} // namespace tp7xx::exporter::web
