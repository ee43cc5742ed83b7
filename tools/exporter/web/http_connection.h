#pragma once
// One client connection of the HTTP server, from accept to close, on the server's I/O thread:
// reads (through TLS when the connection has it) into Beast's request parser, hands a complete
// request to the server, writes the response, and waits for the next request within its bounds.
// Every wait has a deadline of its own (head, body, idle, write), so a client that trickles,
// stalls or stops reading is closed when its time is up, whatever it does byte by byte.
#include "tools/exporter/http_server.h"
#include "tools/exporter/web/module_api.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tp7xx::exporter::web {

class HttpConnection;

// What a connection needs of its server; called on the I/O thread only.
class ConnectionHost {
public:
    virtual const HttpServerLimits& Limits() const = 0;
    // A complete request: the server answers it through connection.Respond, on the I/O thread.
    virtual void Dispatch(const std::shared_ptr<HttpConnection>& connection,
                          HttpRequest request) = 0;
    // The connection waits for its client (a new one, an idle one, one sending its head) from
    // now on, or no longer; and it is closed.
    virtual void StartsWaiting(HttpConnection& connection) = 0;
    virtual void StopsWaiting(HttpConnection& connection) = 0;
    virtual void Closed(HttpConnection& connection) = 0;

protected:
    ~ConnectionHost() = default;
};

class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
public:
    // `tls` null: plain HTTP.
    HttpConnection(boost::asio::ip::tcp::socket socket, ConnectionHost& host,
                   std::unique_ptr<TlsSession> tls);
    ~HttpConnection();
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;

    void Start();
    // The response to the request it dispatched; its first `alreadySent` bytes went out through
    // SendAtOnce.
    void Respond(HttpResponse response, std::size_t alreadySent = 0);
    // From a thread other than the I/O thread, before the response is handed to it: writes a
    // small plain response to the socket at once, as far as the socket takes it without
    // waiting, so that the client has its answer without waiting for the I/O thread to wake (a
    // probe's answer, from the fleet's thread). The bytes written, 0 when none could be (TLS, a
    // body made as it is sent, a large one, a HEAD request, a closed connection).
    std::size_t SendAtOnce(const HttpResponse& response);
    // Closes the socket at once (the server's stop, or a newer connection taking its place).
    void Close();

    // The server's list of waiting connections keeps its place here.
    std::list<HttpConnection*>::iterator waitingAt;
    bool waiting = false;

private:
    enum class Phase { Head, Body, Handling, Writing, Idle, Lingering, Closed };

    void Read();
    void OnRead(const boost::system::error_code& error, std::size_t size);
    void Parse();
    void RespondToParseError(const boost::system::error_code& error);
    void Dispatch();
    // The next plaintext of the response (head, then body) of at most `limit` bytes.
    std::string_view NextPlain(std::size_t limit);
    void WritePiece();
    void OnWritten(const boost::system::error_code& error);
    void Linger();
    void Arm(std::chrono::milliseconds duration);
    void EnterPhase(Phase next);
    // The bytes for the peer that a TLS step produced, then `next`.
    void SendToPeer(std::string bytes, void (HttpConnection::*next)());

    boost::asio::ip::tcp::socket socket;
    boost::asio::steady_timer deadline;
    std::uint64_t armed = 0; // counts the deadlines set, so an outdated expiry is ignored
    ConnectionHost& host;
    std::unique_ptr<TlsSession> tls;
    std::unique_ptr<char[]> readBuffer;
    boost::beast::flat_buffer plain; // received, not yet parsed
    std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser;
    Phase phase = Phase::Head;
    bool keepAlive = false;
    bool headRequest = false;
    // The response being written: its head, then its body (a text, or a source's pieces).
    std::string head;
    std::shared_ptr<const std::string> body;
    std::shared_ptr<HttpBodySource> source;
    std::uint64_t sent = 0; // plaintext bytes of head and body written (TLS: encrypted) so far
    std::string cipher;     // TLS: bytes being written
    // SendAtOnce's writes against the I/O thread's close: the socket is written by another
    // thread only while `awaitsAnswer` holds, which ends with the answer or the close.
    std::mutex writer;
    bool awaitsAnswer = false;
};

} // namespace tp7xx::exporter::web
