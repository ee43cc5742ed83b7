#pragma once
// The exporter's HTTP side: requests in, responses out, through a well-kept server library
// (cpp-httplib) that does the protocol, the connections, their time-outs and the bad requests.
// What each path answers is decided elsewhere (ExporterRoutes), so it is the same on every
// system and can be tested without a socket.
#include "tools/exporter/listen_address.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tp7xx::exporter {

struct HttpRequest {
    std::string method;                                       // "GET", "HEAD", ...
    std::string path;                                         // decoded, without the query
    std::vector<std::pair<std::string, std::string>> query;   // decoded, in order
    std::vector<std::pair<std::string, std::string>> headers; // as they came, in order
};

struct HttpResponse {
    int status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::string body;
    // A body rendered once and shared by every request that gets it (the fleet's metrics); it
    // stands in for `body` when set.
    std::shared_ptr<const std::string> sharedBody;
    std::vector<std::pair<std::string, std::string>> headers;
};

// Called on the server's threads, several at once; must not raise.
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
    // Stops accepting and ends its threads. Idempotent.
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace tp7xx::exporter
