// Debian's cpp-httplib is a compiled library for this system (libcpp-httplib); its header holds
// the declarations only.
#include "tools/exporter/http_server.h"

#include "common/unicode.h"
#include "common/win32_error.h"

#include <httplib.h>
#include <sys/socket.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace tp7xx::exporter {
namespace {

// Scrapes, probes and people's pages at once; probes are bounded below this so that a scrape
// always finds a thread (see ExporterRoutes).
constexpr std::size_t ServerThreads = 16;

HttpRequest RequestOf(const httplib::Request& request)
{
    HttpRequest ours;
    ours.method = request.method;
    ours.path = request.path;
    for (const auto& param : request.params) {
        ours.query.emplace_back(param.first, param.second);
    }
    for (const auto& field : request.headers) {
        std::string name = field.first;
        for (char& c : name) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        ours.headers.emplace_back(std::move(name), field.second);
    }
    ours.body = request.body;
    return ours;
}

void Answer(const HttpResponse& ours, httplib::Response& response)
{
    response.status = ours.status;
    for (const auto& header : ours.headers) {
        response.set_header(header.first.c_str(), header.second);
    }
    response.set_content(ours.sharedBody ? *ours.sharedBody : ours.body, ours.contentType.c_str());
}

} // namespace

struct HttpServer::Impl {
    explicit Impl(HttpHandler handler) : handler(std::move(handler)) {}

    HttpHandler handler;
    httplib::Server server;
    std::thread thread;
    std::uint16_t port = 0;
};

HttpServer::HttpServer(HttpHandler handler) : impl(std::make_unique<Impl>(std::move(handler))) {}

HttpServer::~HttpServer() { Stop(); }

void HttpServer::Start(const ListenAddress& address)
{
    httplib::Server& server = impl->server;
    server.new_task_queue = [] { return new httplib::ThreadPool(ServerThreads); };
    server.set_read_timeout(5, 0);
    server.set_write_timeout(5, 0);
    server.set_keep_alive_timeout(5);
    server.set_payload_max_length(MaxRequestBodyBytes);
    // The library's default adds SO_REUSEPORT on Linux, with which a second exporter started on
    // the same port would bind too and quietly take half the scrapes. SO_REUSEADDR alone lets a
    // restart bind at once and still refuses a second server.
    server.set_socket_options([](int socket) {
        const int yes = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    const auto serve = [this](const httplib::Request& request, httplib::Response& response) {
        Answer(impl->handler(RequestOf(request)), response);
    };
    server.Get(".*", serve);
    server.Post(".*", serve);
    server.Put(".*", serve);
    server.Delete(".*", serve);
    server.Patch(".*", serve);
    server.Options(".*", serve);
    server.set_exception_handler(
        [](const httplib::Request&, httplib::Response& response, const std::exception_ptr&) {
            response.status = 500;
            response.set_content("internal error\n", "text/plain; charset=utf-8");
        });

    errno = 0;
    int port = address.port;
    if (address.port == 0) {
        port = server.bind_to_any_port(address.host);
    } else if (!server.bind_to_port(address.host, address.port)) {
        port = -1;
    }
    if (port <= 0) {
        const int error = errno;
        std::string reason = "cannot listen on " + address.Text();
        if (error != 0) {
            reason += ": " + quor::common::WideToUtf8(quor::common::ErrorAsString(error));
        }
        throw std::runtime_error(reason);
    }
    impl->port = static_cast<std::uint16_t>(port);
    impl->thread = std::thread([this] { impl->server.listen_after_bind(); });
    // A stop before the accept loop has begun would go unseen and leave it running for good.
    while (!server.is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::uint16_t HttpServer::Port() const { return impl->port; }

void HttpServer::Stop()
{
    if (impl->thread.joinable()) {
        impl->server.stop();
        impl->thread.join();
    }
}

} // namespace tp7xx::exporter
