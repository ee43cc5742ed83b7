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
// TLS: plaintext encrypted per write, so a large body is never held twice in full.
constexpr std::size_t TlsChunk = 64 * 1024;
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
    if (phase == Phase::Idle) {
        if (plain.size() == 0) {
            Read();
            return;
        }
        // The next request has begun: its head has a deadline of its own from here.
        EnterPhase(Phase::Head);
        Arm(host.Limits().headDeadline);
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
        if (phase == Phase::Head && parser->is_header_done()) {
            EnterPhase(Phase::Body);
            Arm(host.Limits().bodyDeadline);
        }
        if (parser->is_done()) {
            Dispatch();
            return;
        }
        if (used == 0) {
            break;
        }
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
    ++armed; // no deadline while the server answers: the handler bounds its own time
    deadline.cancel();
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
    host.Dispatch(shared_from_this(), std::move(request));
}

void HttpConnection::Respond(HttpResponse response)
{
    if (phase == Phase::Closed || phase == Phase::Writing || phase == Phase::Lingering) {
        return;
    }
    std::shared_ptr<const std::string> payload =
        response.sharedBody ? std::move(response.sharedBody)
                            : std::make_shared<const std::string>(std::move(response.body));
    std::string text =
        "HTTP/1.1 " + std::to_string(response.status) + " " +
        std::string(http::obsolete_reason(static_cast<http::status>(response.status))) +
        "\r\nContent-Type: " + FieldText(response.contentType) +
        "\r\nContent-Length: " + std::to_string(payload->size()) + "\r\n";
    for (const auto& field : response.headers) {
        text += FieldText(field.first) + ": " + FieldText(field.second) + "\r\n";
    }
    if (!keepAlive) {
        text += "Connection: close\r\n";
    }
    text += "\r\n";
    Write(std::move(text), std::move(payload), keepAlive);
}

void HttpConnection::Write(std::string headText, std::shared_ptr<const std::string> payload,
                           bool keep)
{
    keepAlive = keep;
    head = std::move(headText);
    body = std::move(payload);
    EnterPhase(Phase::Writing);
    Arm(host.Limits().writeDeadline);
    if (tls) {
        sent = 0;
        WriteTlsChunk();
        return;
    }
    // The body is written from where it lies, shared or not.
    const std::array<asio::const_buffer, 2> buffers{
        asio::buffer(head), headRequest ? asio::const_buffer() : asio::buffer(*body)};
    asio::async_write(socket, buffers,
                      [self = shared_from_this()](const error_code& error, std::size_t) {
                          self->OnWritten(error);
                      });
}

void HttpConnection::WriteTlsChunk()
{
    const std::size_t total = head.size() + (headRequest ? 0 : body->size());
    if (sent == total) {
        OnWritten({});
        return;
    }
    cipher.clear();
    bool encrypted = true;
    if (sent < head.size()) {
        encrypted = tls->Send(head.data() + sent, head.size() - sent, cipher);
        sent = head.size();
    }
    if (encrypted && sent < total) {
        const std::size_t from = sent - head.size();
        const std::size_t size = std::min(TlsChunk, body->size() - from);
        encrypted = tls->Send(body->data() + from, size, cipher);
        sent += size;
    }
    if (!encrypted) {
        Close();
        return;
    }
    asio::async_write(socket, asio::buffer(cipher),
                      [self = shared_from_this()](const error_code& error, std::size_t) {
                          if (error || self->phase == Phase::Closed) {
                              self->Close();
                              return;
                          }
                          self->WriteTlsChunk();
                      });
}

void HttpConnection::OnWritten(const error_code& error)
{
    if (error || phase == Phase::Closed) {
        Close();
        return;
    }
    head.clear();
    body.reset();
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
    socket.close(ignored);
    body.reset();
    host.Closed(*this);
}

} // namespace tp7xx::exporter::web
