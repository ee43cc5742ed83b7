// The Windows build has no HTTP server library: Debian ships cpp-httplib compiled for Linux only
// (a header of declarations and a shared library), and no other server library for MinGW. The
// exporter's polling, metrics and page are built and tested here all the same; only listening
// is refused, with the reason.
#include "tools/exporter/http_server.h"

#include <stdexcept>

namespace tp7xx::exporter {

struct HttpServer::Impl {
    std::uint16_t port = 0;
};

HttpServer::HttpServer(HttpHandler) : impl(std::make_unique<Impl>()) {}

HttpServer::~HttpServer() = default;

void HttpServer::Start(const ListenAddress& address)
{
    throw std::runtime_error("cannot listen on " + address.Text() +
                             ": this Windows build of tp7xx has no HTTP server; run the exporter "
                             "on Linux (the tp7xx-tools package)");
}

std::uint16_t HttpServer::Port() const { return impl->port; }

void HttpServer::Stop() {}

} // namespace tp7xx::exporter
