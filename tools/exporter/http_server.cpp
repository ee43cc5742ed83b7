// The HTTP server on both systems: Boost.Asio's sockets on one I/O thread that holds every
// connection (epoll on Linux, completion ports on Windows), Boost.Beast's request parser, and a
// pool of worker threads for the work a handler hands on and for password checks. A connection
// costs a socket, a timer and a small buffer, never a thread, so slow and idle clients cannot
// take the threads from the scrapers; and a request that needs no work (a probe, a scrape of a
// made exposition) is answered on the I/O thread without a hand-over to another thread, each of
// which costs tens of microseconds.
#include "tools/exporter/http_server.h"

#include "tools/exporter/web/http_connection.h"
#include "tools/exporter/web/listen_socket.h"
#include "tools/exporter/web/web_security.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>

#include <algorithm>
#include <atomic>
#include <list>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_map>

namespace tp7xx::exporter {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;
using web::HttpConnection;

// After a failed accept (no descriptor free, ...) the next try waits this long, so that a
// persistent failure never spins the I/O thread.
constexpr std::chrono::milliseconds AcceptRetry(20);

HttpResponse Plain(int status, std::string body)
{
    HttpResponse response;
    response.status = status;
    response.body = std::move(body) + "\n";
    response.headers.emplace_back("X-Content-Type-Options", "nosniff");
    response.headers.emplace_back("Cache-Control", "no-store");
    return response;
}

// What answers reach once the server has stopped: nothing. Deliveries take the gate, so none
// reaches the I/O context while it goes.
struct Gate {
    std::mutex guard;
    asio::io_context* io = nullptr;
};

} // namespace

struct HttpResponder::Shared {
    Shared(Deliver deliver, Offload offload)
        : deliver(std::move(deliver)), offload(std::move(offload))
    {
    }
    ~Shared()
    {
        if (!answered.exchange(true)) {
            deliver(Plain(500, "internal error: the request was dropped without an answer"));
        }
    }
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;

    Deliver deliver;
    Offload offload;
    std::atomic<bool> answered{false};
};

HttpResponder::HttpResponder(Deliver deliver, Offload offload)
    : shared(std::make_shared<Shared>(std::move(deliver), std::move(offload)))
{
}

void HttpResponder::Respond(HttpResponse response) const
{
    if (!shared->answered.exchange(true)) {
        shared->deliver(std::move(response));
    }
}

void HttpResponder::Work(std::function<HttpResponse()> work) const
{
    const HttpResponder self = *this;
    const bool taken = shared->offload([self, work = std::move(work)] {
        try {
            self.Respond(work());
        } catch (const std::exception& error) {
            self.Respond(Plain(500, std::string("internal error: ") + error.what()));
        } catch (...) {
            self.Respond(Plain(500, "internal error"));
        }
    });
    if (!taken) {
        HttpResponse busy = Plain(503, "the exporter has too many requests at once; try again");
        busy.headers.emplace_back("Retry-After", "1");
        Respond(std::move(busy));
    }
}

bool HttpResponder::Answered() const { return shared->answered.load(); }

std::size_t HttpServerLimits::ConnectionsFor(std::uint64_t descriptorLimit)
{
    if (descriptorLimit == 0) {
        return 4096; // no limit a process could read (Windows)
    }
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(descriptorLimit / 2, 64, 16384));
}

struct HttpServer::Impl final : web::ConnectionHost {
    Impl(HttpHandler handler, HttpServerLimits limits)
        : handler(std::move(handler)), limits(limits), pool(limits.workerThreads), acceptor(io),
          retry(io), gate(std::make_shared<Gate>()), security(std::make_shared<web::WebSecurity>())
    {
        gate->io = &io;
    }

    const HttpServerLimits& Limits() const override { return limits; }

    void Dispatch(const std::shared_ptr<HttpConnection>& connection, HttpRequest request) override
    {
        HttpResponder responder(Deliverer(connection), [this](std::function<void()> job) {
            return Offload(std::move(job));
        });
        if (Security()->Auth() == nullptr) {
            Handle(request, responder);
            return;
        }
        // A password check may take a bcrypt's tens of milliseconds: never on the I/O thread.
        auto shared = std::make_shared<HttpRequest>(std::move(request));
        if (!Offload([this, shared, responder] {
                if (Authorized(*shared, responder)) {
                    Handle(*shared, responder);
                }
            })) {
            HttpResponse busy = Plain(503, "the exporter has too many requests at once; try again");
            busy.headers.emplace_back("Retry-After", "1");
            responder.Respond(std::move(busy));
        }
    }

    // Hands a response to its connection on the I/O thread: at once when called there (the
    // handler answered inline), else posted to it; dropped once the server has stopped. From
    // another thread a small answer is written to the socket first, so that the client does
    // not wait for the I/O thread to wake (tens of microseconds); the I/O thread writes what
    // is left of it and waits for the next request.
    HttpResponder::Deliver Deliverer(const std::shared_ptr<HttpConnection>& connection)
    {
        return [gate = gate, connection](HttpResponse response) {
            std::unique_lock<std::mutex> lock(gate->guard);
            if (gate->io == nullptr) {
                return;
            }
            if (gate->io->get_executor().running_in_this_thread()) {
                lock.unlock();
                connection->Respond(std::move(response));
                return;
            }
            const std::size_t sent = connection->SendAtOnce(response);
            asio::post(*gate->io, [connection, response = std::move(response), sent]() mutable {
                connection->Respond(std::move(response), sent);
            });
        };
    }

    bool Offload(std::function<void()> job)
    {
        if (queued.load() >= limits.maxQueued) {
            return false;
        }
        ++queued;
        asio::post(pool, [this, job = std::move(job)] {
            job();
            --queued;
        });
        return true;
    }

    void StartsWaiting(HttpConnection& connection) override
    {
        connection.waitingAt = waiting.insert(waiting.end(), &connection);
        connection.waiting = true;
    }

    void StopsWaiting(HttpConnection& connection) override
    {
        waiting.erase(connection.waitingAt);
        connection.waiting = false;
    }

    void Closed(HttpConnection& connection) override { connections.erase(&connection); }

    // On a worker thread: true when the request may go on; answered otherwise.
    bool Authorized(const HttpRequest& request, const HttpResponder& responder)
    {
        const web::BasicAuth* auth = Security()->Auth();
        if (auth == nullptr) {
            return true;
        }
        switch (auth->Check(request.Header("authorization"))) {
        case web::BasicAuth::Verdict::Granted:
            return true;
        case web::BasicAuth::Verdict::Denied: {
            HttpResponse denied = Plain(401, "unauthorized: give the user and password of the "
                                             "exporter's web configuration");
            denied.headers.emplace_back("WWW-Authenticate",
                                        "Basic realm=\"tp7xx exporter\", charset=\"UTF-8\"");
            responder.Respond(std::move(denied));
            return false;
        }
        case web::BasicAuth::Verdict::Busy:
            break;
        }
        HttpResponse busy = Plain(503, "too many password checks at once; try again");
        busy.headers.emplace_back("Retry-After", "1");
        responder.Respond(std::move(busy));
        return false;
    }

    void Handle(const HttpRequest& request, const HttpResponder& responder)
    {
        try {
            handler(request, responder);
        } catch (const std::exception& error) {
            responder.Respond(Plain(500, std::string("internal error: ") + error.what()));
        } catch (...) {
            responder.Respond(Plain(500, "internal error"));
        }
    }

    std::shared_ptr<const web::WebSecurity> Security()
    {
        const std::lock_guard<std::mutex> lock(securityGuard);
        return security;
    }

    void Accept()
    {
        acceptor.async_accept([this](const error_code& error, tcp::socket socket) {
            OnAccept(error, std::move(socket));
        });
    }

    void OnAccept(const error_code& error, tcp::socket socket)
    {
        if (stopping || error == asio::error::operation_aborted) {
            return;
        }
        if (error) {
            // Most often no descriptor is free: the connection that has waited longest for its
            // client gives its own back.
            MakeRoom();
            retry.expires_after(AcceptRetry);
            retry.async_wait([this](const error_code& waited) {
                if (!waited && !stopping) {
                    Accept();
                }
            });
            return;
        }
        if (connections.size() >= limits.maxConnections && !MakeRoom()) {
            // Every connection has a request in hand: this one is refused, not queued.
            error_code ignored;
            socket.close(ignored);
            Accept();
            return;
        }
        const std::shared_ptr<const web::WebSecurity> now = Security();
        auto connection = std::make_shared<HttpConnection>(
            std::move(socket), *this, now->Tls() ? now->Tls()->NewSession() : nullptr);
        connections.emplace(connection.get(), connection);
        connection->Start();
        Accept();
    }

    // Closes the connection that has waited longest for its client; false when none waits.
    bool MakeRoom()
    {
        if (waiting.empty()) {
            return false;
        }
        waiting.front()->Close();
        return true;
    }

    void CloseAll()
    {
        stopping = true;
        error_code ignored;
        acceptor.close(ignored);
        retry.cancel();
        std::vector<std::shared_ptr<HttpConnection>> open;
        for (const auto& entry : connections) {
            if (auto connection = entry.second.lock()) {
                open.push_back(std::move(connection));
            }
        }
        for (const auto& connection : open) {
            connection->Close();
        }
    }

    HttpHandler handler;
    const HttpServerLimits limits;
    asio::io_context io;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
    asio::thread_pool pool;
    tcp::acceptor acceptor;
    asio::steady_timer retry;
    std::shared_ptr<Gate> gate;
    std::thread ioThread;
    std::uint16_t port = 0;
    std::atomic<std::size_t> queued{0};
    std::mutex securityGuard;
    std::shared_ptr<const web::WebSecurity> security;
    // The I/O thread's alone:
    std::list<HttpConnection*> waiting; // longest waiting first
    std::unordered_map<HttpConnection*, std::weak_ptr<HttpConnection>> connections;
    bool stopping = false;
    bool stopped = false;
};

HttpServer::HttpServer(HttpHandler handler, HttpServerLimits limits)
    : impl(std::make_unique<Impl>(std::move(handler), limits))
{
}

HttpServer::~HttpServer()
{
    try {
        Stop();
    } catch (const std::exception&) {
        // A thread that cannot be joined is left to the process's end; a destructor never raises.
    }
}

void HttpServer::Start(const ListenAddress& address)
{
    const std::string refused = "cannot listen on " + address.Text() + ": ";
    error_code error;
    tcp::resolver resolver(impl->io);
    const auto found =
        resolver.resolve(address.host, std::to_string(address.port),
                         tcp::resolver::passive | tcp::resolver::numeric_service, error);
    if (error || found.empty()) {
        throw std::runtime_error(refused + (error ? error.message() : "no such address"));
    }
    const tcp::endpoint endpoint = found.begin()->endpoint();
    tcp::acceptor& acceptor = impl->acceptor;
    acceptor.open(endpoint.protocol(), error);
    if (!error && web::ReuseAddressOnBind()) {
        acceptor.set_option(asio::socket_base::reuse_address(true), error);
    }
    if (!error) {
        acceptor.bind(endpoint, error);
    }
    if (!error) {
        acceptor.listen(asio::socket_base::max_listen_connections, error);
    }
    if (error) {
        error_code ignored;
        acceptor.close(ignored);
        throw std::runtime_error(refused + error.message());
    }
    impl->port = acceptor.local_endpoint(error).port();
    impl->work.emplace(asio::make_work_guard(impl->io));
    impl->Accept();
    impl->ioThread = std::thread([this] {
        // A handler that raises (out of memory) costs its connection, never the server.
        for (;;) {
            try {
                impl->io.run();
                return;
            } catch (const std::exception&) {
            }
        }
    });
}

std::uint16_t HttpServer::Port() const { return impl->port; }

void HttpServer::Stop()
{
    if (impl->stopped) {
        return;
    }
    impl->stopped = true;
    if (impl->ioThread.joinable()) {
        asio::post(impl->io, [this] { impl->CloseAll(); });
    }
    // The work under way ends (the prober is stopped first); its answers find their
    // connections closed, and answers later than that are dropped.
    impl->pool.join();
    {
        const std::lock_guard<std::mutex> lock(impl->gate->guard);
        impl->gate->io = nullptr;
    }
    impl->work.reset();
    if (impl->ioThread.joinable()) {
        impl->ioThread.join();
    }
}

void HttpServer::SetSecurity(std::shared_ptr<const web::WebSecurity> security)
{
    const std::lock_guard<std::mutex> lock(impl->securityGuard);
    impl->security = std::move(security);
}

} // namespace tp7xx::exporter
