#pragma once
// The exporter's HTTP side: requests in, responses out. The server (Boost.Beast's parser over
// Boost.Asio's sockets, on Linux and on Windows) owns the connections, their deadlines and
// bounds, TLS and basic authentication; what each path answers is decided elsewhere
// (ExporterRoutes), so it is the same on every system and can be tested without a socket.
#include "tools/exporter/listen_address.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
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
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body; // at most MaxRequestBodyBytes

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

struct HttpResponse {
    int status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::string body;
    // When set, served instead of `body`: a text made once (a round's exposition) and shared by
    // every response that carries it, without a copy. The server keeps it alive until the last
    // byte is out.
    std::shared_ptr<const std::string> sharedBody;
    std::vector<std::pair<std::string, std::string>> headers;
};

// Called on the server's worker threads, several at once; must not raise (a handler that does
// gets 500). A HEAD request gets the head of what the handler answers, without the body.
using HttpHandler = std::function<HttpResponse(const HttpRequest&)>;

class HttpServer {
public:
    explicit HttpServer(HttpHandler handler);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Listens (port 0: one the system picks) and serves on background threads until Stop.
    // Raises std::runtime_error with the reason when it cannot listen.
    void Start(const ListenAddress& address);
    // The port it listens on, once started.
    std::uint16_t Port() const;
    // Stops accepting, closes every connection and ends its threads. Idempotent.
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace tp7xx::exporter
