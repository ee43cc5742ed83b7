#pragma once
// The exporter's HTTP side: requests in, responses out. The server (Boost.Beast's parser over
// Boost.Asio's sockets, on Linux and on Windows) owns the connections, their deadlines and
// bounds, TLS and basic authentication; what each path answers is decided elsewhere
// (ExporterRoutes), so it is the same on every system and can be tested without a socket.
#include "tools/exporter/listen_address.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tp7xx::exporter {

// A request body longer than this is answered 413 before any handler sees it: the exporter's
// requests carry no body worth the name (POST /-/reload has none).
constexpr std::size_t MaxRequestBodyBytes = 16 * 1024;

struct HttpRequest {
    std::string method;                                     // "GET", "HEAD", ...
    std::string path;                                       // decoded, without the query
    std::vector<std::pair<std::string, std::string>> query; // decoded, in order
    // Every header field as it came, in order, the name lower-cased ("x-prometheus-scrape-
    // timeout-seconds"), the value without the blanks around it; a name sent twice is here twice.
    // (Both initialised, so that {method, path, query} still makes a request.)
    std::vector<std::pair<std::string, std::string>> headers = {};
    std::string body = {}; // at most MaxRequestBodyBytes

    // The value of the first field of that name (lower case), or null.
    const std::string* Header(const std::string& lowerCaseName) const
    {
        for (const auto& field : headers) {
            if (field.first == lowerCaseName) {
                return &field.second;
            }
        }
        return nullptr;
    }
};

// A body made as it is sent, piece by piece, so that it never sits whole in memory (the round's
// compressed exposition inflated for a client that takes no gzip). The server asks it for its
// pieces on its I/O thread, one at a time, and keeps it alive until the last byte is out.
class HttpBodySource {
public:
    virtual ~HttpBodySource() = default;
    // Bytes in all (the Content-Length).
    virtual std::uint64_t Size() const = 0;
    // The next piece of at most `limit` bytes, valid until the next call; empty once Size()
    // bytes have come (a source that cannot give them all ends early, and the server closes the
    // connection then).
    virtual std::string_view Next(std::size_t limit) = 0;
};

struct HttpResponse {
    int status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::string body;
    // When set, served instead of `body`: a text made once (a round's exposition) and shared by
    // every response that carries it, without a copy. The server keeps it alive until the last
    // byte is out.
    std::shared_ptr<const std::string> sharedBody;
    // When set (and sharedBody is not), the body comes from it as it is sent.
    std::shared_ptr<HttpBodySource> source;
    std::vector<std::pair<std::string, std::string>> headers;
};

// One request's answer, given once from any thread: at once, later (a probe, when its printer's
// result comes), or by work run on the server's worker threads. Copies share the answer; only
// the first response counts. A request whose every copy goes without an answer gets 500, so
// that a handler that lost it never leaves its client waiting.
class HttpResponder {
public:
    // The server's side: `deliver` hands the response to the request's connection (from any
    // thread); `offload` runs a job on a worker thread, false when too many wait for one.
    using Deliver = std::function<void(HttpResponse)>;
    using Offload = std::function<bool(std::function<void()>)>;
    HttpResponder(Deliver deliver, Offload offload);

    void Respond(HttpResponse response) const;
    // Runs `work` on a worker thread and answers with what it returns (500 with the reason when
    // it raises), or answers 503 at once when too many requests wait for a worker.
    void Work(std::function<HttpResponse()> work) const;
    bool Answered() const;

private:
    struct Shared;
    std::shared_ptr<Shared> shared;
};

// Called on the server's I/O thread, which every connection waits on (on a worker thread when a
// password had to be checked first), several at once: it must neither block nor raise (a
// handler that raises gets 500). It answers what is ready at once, hands what waits for
// something to whatever answers later, and work that takes time to HttpResponder::Work. A HEAD
// request gets the head of the answer, without the body.
using HttpHandler = std::function<void(const HttpRequest&, const HttpResponder&)>;

namespace web {
class WebSecurity;
}

// How long and how many. Every connection waits for its client only within bounds of its own, so
// that no number of slow, idle or careless clients keeps the server from the scrapers.
struct HttpServerLimits {
    // A request's head (a new connection's TLS handshake included) must be complete this long
    // after its first byte (on a new connection: after the connection came), its body this long
    // after the head: deadlines for the whole, not for each read.
    std::chrono::milliseconds headDeadline{10000};
    std::chrono::milliseconds bodyDeadline{10000};
    // A kept-alive connection may wait this long for its next request (longer than Prometheus'
    // usual scrape interval, so its connection is kept between scrapes).
    std::chrono::milliseconds idleTimeout{90000};
    // A response must be out within this.
    std::chrono::milliseconds writeDeadline{30000};
    // Connections at once. Beyond, a new one takes the place of the one that has waited longest
    // for its client (idle, or sending its head); one is refused only when every connection
    // has a request in hand.
    std::size_t maxConnections = 1024;
    // Threads for the work a handler hands on (and the password checks); requests beyond
    // `maxQueued` waiting for one are answered 503 at once.
    std::size_t workerThreads = 8;
    std::size_t maxQueued = 512;

    // Half the process's descriptors (the rest is the fleet's), at least 64, at most 16384.
    static std::size_t ConnectionsFor(std::uint64_t descriptorLimit);
};

class HttpServer {
public:
    explicit HttpServer(HttpHandler handler, HttpServerLimits limits = {});
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Listens (port 0: one the system picks) and serves on background threads until Stop.
    // Raises std::runtime_error with the reason when it cannot listen.
    void Start(const ListenAddress& address);
    // The port it listens on, once started.
    std::uint16_t Port() const;
    // Stops accepting, closes every connection and ends its threads (after the handlers under
    // way have returned). Idempotent.
    void Stop();
    // TLS and basic authentication from now on: a new connection gets the security in force when
    // it came, every request is checked against the users in force when it came. Before Start:
    // plain HTTP without authentication. Safe from any thread.
    void SetSecurity(std::shared_ptr<const web::WebSecurity> security);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace tp7xx::exporter
