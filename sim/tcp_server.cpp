#include "sim/tcp_server.h"

#include "sim/connection_threads.h"
#include "sim/sim_socket.h"
#include "sim/stop_signal.h"

#include <thread>
#include <vector>

namespace tp7xx::sim {
namespace {

// How often blocked waits look at the stop signal.
constexpr int PollMs = 50;
constexpr std::size_t ReceiveSize = 64 * 1024;
// How long a new connection's bytes wait for an older connection that is still open.
constexpr std::chrono::milliseconds OlderExchangeGrace{200};

} // namespace

struct TcpServer::Impl {
    Engine& engine;
    std::string address;
    std::uint16_t port;
    SocketLibrary library;
    SimSocket listener;
    StopSignal stop;
    ConnectionThreads connections;
    std::thread acceptor;
    bool stopped = false;

    Impl(Engine& engine, std::string address, std::uint16_t port)
        : engine(engine), address(std::move(address)), port(port),
          listener(SimSocket::Listen(this->address, port))
    {
    }

    void AcceptLoop()
    {
        while (!stop.Raised()) {
            if (!listener.WaitReadable(PollMs))
                continue;
            SimSocket socket = listener.Accept();
            if (!socket.Valid())
                continue;
            // Begun here, in accept order, so exchange order is connection order.
            ConnectionId id = engine.BeginExchange();
            auto shared = std::make_shared<SimSocket>(std::move(socket));
            connections.Start([this, shared, id] { Serve(*shared, id); });
        }
    }

    // One connection is one exchange.
    void Serve(SimSocket& socket, ConnectionId id)
    {
        std::vector<std::uint8_t> buffer(ReceiveSize);
        bool first = true;
        while (!stop.Raised()) {
            if (!socket.WaitReadable(PollMs))
                continue;
            long got = socket.Receive(buffer.data(), buffer.size());
            if (got <= 0)
                break;
            if (first)
                engine.AwaitEarlierExchanges(id, OlderExchangeGrace);
            first = false;
            Reply reply = engine.Feed(id, buffer.data(), static_cast<std::size_t>(got));
            if (!Answer(socket, reply))
                break;
        }
        engine.EndExchange(id);
        socket.Close();
    }

    // False when the connection is to end.
    bool Answer(SimSocket& socket, const Reply& reply)
    {
        const bool sent = SendPaced(
            reply, [&](std::uint32_t ms) { return !stop.WaitFor(ms); },
            [&](const std::uint8_t* data, std::size_t size) { return socket.SendAll(data, size); });
        if (!sent)
            return false;
        if (reply.reset) {
            socket.Reset();
            return false;
        }
        if (reply.close) {
            socket.ShutdownSend();
            return false;
        }
        return true;
    }
};

TcpServer::TcpServer(Engine& engine, std::string address, std::uint16_t port)
    : impl(std::make_unique<Impl>(engine, std::move(address), port))
{
    impl->acceptor = std::thread([this] { impl->AcceptLoop(); });
}

TcpServer::~TcpServer() { Stop(); }

void TcpServer::Stop()
{
    if (impl->stopped)
        return;
    impl->stopped = true;
    impl->stop.Raise();
    if (impl->acceptor.joinable())
        impl->acceptor.join();
    impl->connections.JoinAll();
    impl->listener.Close();
}

bool TcpServer::WaitUntilIdle(std::chrono::milliseconds timeout)
{
    return impl->connections.WaitUntilIdle(timeout);
}

const std::string& TcpServer::Address() const { return impl->address; }
std::uint16_t TcpServer::Port() const { return impl->port; }

} // namespace tp7xx::sim
