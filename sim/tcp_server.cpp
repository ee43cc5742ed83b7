#include "sim/tcp_server.h"

#include "sim/sim_socket.h"
#include "sim/socket_poller.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <utility>

namespace tp7xx::sim {
namespace {

// The longest the loop sleeps before it looks at the stop flag again.
constexpr int PollMs = 50;
constexpr std::size_t ReceiveSize = 64 * 1024;
// How long a new connection's bytes wait for an older connection of the same printer that is
// still open, and how often the loop looks whether it has ended meanwhile.
constexpr std::chrono::milliseconds OlderExchangeGrace{200};
constexpr std::chrono::milliseconds OlderExchangeCheck{2};
// Keys below this are listeners (their index), from it on connections.
constexpr std::uint64_t FirstConnectionKey = std::uint64_t{1} << 32;

using TimePoint = Clock::time_point;

// A reply on its way out, paced as SendPaced paces it: the delay, then all bytes or one byte per
// drip interval.
struct Outgoing {
    Reply reply;
    bool delayed = false; // the reply's delay is over
    std::size_t sent = 0; // bytes of reply.bytes the system has taken
};

// One accepted connection: one exchange of its printer's engine.
struct Connection {
    SimSocket socket;
    Engine* engine = nullptr;
    ConnectionId id = 0;
    bool awaited = false; // older exchanges of the printer had their chance to end
    Bytes held;           // its first bytes, while they wait for those
    TimePoint heldUntil;
    std::optional<Outgoing> out; // while set, nothing more is read
    std::optional<TimePoint> timer;
    unsigned interest = SocketPoller::None;
};

struct Listener {
    SimSocket socket;
    Engine* engine = nullptr;
};

} // namespace

struct TcpServer::Impl {
    std::vector<Printer> printers;
    std::uint16_t port;
    SocketLibrary library;
    std::vector<Listener> listeners;
    SocketPoller poller;
    std::unordered_map<std::uint64_t, Connection> connections;
    std::set<std::pair<TimePoint, std::uint64_t>> timers;
    std::uint64_t nextKey = FirstConnectionKey;
    Bytes buffer = Bytes(ReceiveSize);
    std::atomic<bool> stopping{false};
    std::thread loop;

    std::mutex idleMutex;
    std::condition_variable idleChanged;
    std::size_t open = 0; // connections accepted and not yet closed

    Impl(std::vector<Printer> printers, std::uint16_t port)
        : printers(std::move(printers)), port(port)
    {
        if (this->printers.empty())
            throw std::runtime_error("no address to serve");
        listeners.reserve(this->printers.size());
        for (const Printer& printer : this->printers) {
            Listener listener{SimSocket::Listen(printer.address, port), printer.engine};
            listener.socket.SetNonBlocking();
            listeners.push_back(std::move(listener));
        }
        for (std::size_t i = 0; i < listeners.size(); ++i)
            poller.Set(listeners[i].socket.Handle(), SocketPoller::Readable, i);
    }

    void Run()
    {
        std::vector<SocketPoller::Event> events;
        while (!stopping) {
            poller.Wait(events, WaitMs());
            for (const auto& event : events) {
                if (event.key < FirstConnectionKey)
                    AcceptAll(listeners[event.key]);
                else
                    Ready(event);
            }
            RunDueTimers();
        }
        while (!connections.empty())
            Finish(connections.begin()->first);
        for (auto& listener : listeners) {
            poller.Set(listener.socket.Handle(), SocketPoller::None, 0);
            listener.socket.Close();
        }
    }

    int WaitMs() const
    {
        if (timers.empty())
            return PollMs;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              timers.begin()->first - Clock::now())
                              .count();
        return static_cast<int>(std::clamp<long long>(left, 0, PollMs));
    }

    void AcceptAll(Listener& listener)
    {
        for (;;) {
            SimSocket socket = listener.socket.Accept();
            if (!socket.Valid())
                return;
            socket.SetNonBlocking();
            // Begun here, in accept order, so exchange order is connection order.
            const std::uint64_t key = nextKey++;
            Connection& connection = connections[key];
            connection.socket = std::move(socket);
            connection.engine = listener.engine;
            connection.id = listener.engine->BeginExchange();
            {
                std::lock_guard<std::mutex> lock(idleMutex);
                ++open;
            }
            Watch(key, connection, SocketPoller::Readable);
        }
    }

    void Ready(const SocketPoller::Event& event)
    {
        const auto found = connections.find(event.key);
        if (found == connections.end())
            return;
        Connection& connection = found->second;
        if (connection.out) {
            if (event.writable || event.readable)
                Continue(event.key, connection);
            return;
        }
        if (event.readable)
            Receive(event.key, connection);
    }

    void Receive(std::uint64_t key, Connection& connection)
    {
        const long got = connection.socket.Receive(buffer.data(), buffer.size());
        if (got < 0 && SimSocket::WouldBlock())
            return;
        if (got <= 0) {
            Finish(key);
            return;
        }
        if (!connection.awaited && !OlderExchangesEnded(connection)) {
            // A printer takes bytes in the order they reached it: these wait until the older
            // exchange has ended, or for the grace at most.
            connection.held.assign(buffer.begin(), buffer.begin() + got);
            connection.heldUntil = Clock::now() + OlderExchangeGrace;
            Watch(key, connection, SocketPoller::None);
            SetTimer(key, connection, Clock::now() + OlderExchangeCheck);
            return;
        }
        connection.awaited = true;
        Feed(key, connection, buffer.data(), static_cast<std::size_t>(got));
    }

    static bool OlderExchangesEnded(const Connection& connection)
    {
        return connection.engine->AwaitEarlierExchanges(connection.id,
                                                        std::chrono::milliseconds(0));
    }

    void Feed(std::uint64_t key, Connection& connection, const std::uint8_t* data, std::size_t size)
    {
        connection.out = Outgoing{connection.engine->Feed(connection.id, data, size)};
        if (connection.out->reply.delayMs != 0) {
            Watch(key, connection, SocketPoller::None);
            SetTimer(key, connection,
                     Clock::now() + std::chrono::milliseconds(connection.out->reply.delayMs));
            return;
        }
        Continue(key, connection);
    }

    void RunDueTimers()
    {
        const TimePoint now = Clock::now();
        while (!timers.empty() && timers.begin()->first <= now) {
            const std::uint64_t key = timers.begin()->second;
            timers.erase(timers.begin());
            const auto found = connections.find(key);
            if (found == connections.end())
                continue;
            Connection& connection = found->second;
            connection.timer.reset();
            if (!connection.held.empty())
                Release(key, connection);
            else if (connection.out)
                Continue(key, connection);
        }
    }

    // The held bytes go in once the older exchanges have ended or the grace is over; the
    // exchanges that really overlap then go on side by side (and the engine counts them).
    void Release(std::uint64_t key, Connection& connection)
    {
        if (!OlderExchangesEnded(connection) && Clock::now() < connection.heldUntil) {
            SetTimer(key, connection,
                     std::min(connection.heldUntil, Clock::now() + OlderExchangeCheck));
            return;
        }
        connection.awaited = true;
        const Bytes held = std::move(connection.held);
        connection.held.clear();
        Feed(key, connection, held.data(), held.size());
    }

    // The next step of the reply on its way out; called when its delay or drip interval is
    // over, or when the socket can take more.
    void Continue(std::uint64_t key, Connection& connection)
    {
        Outgoing& out = *connection.out;
        const Reply& reply = out.reply;
        const bool drip = reply.dripIntervalMs != 0 && !reply.bytes.empty();
        const auto interval = std::chrono::milliseconds(reply.dripIntervalMs);
        if (!out.delayed) {
            out.delayed = true;
            if (drip) {
                Watch(key, connection, SocketPoller::None);
                SetTimer(key, connection, Clock::now() + interval);
                return;
            }
        }
        if (connection.timer)
            return; // a drip waits for its interval, whatever the socket says
        const std::size_t want = drip ? 1 : reply.bytes.size() - out.sent;
        if (want > 0) {
            const long sent = connection.socket.Send(reply.bytes.data() + out.sent, want);
            if (sent < 0 && SimSocket::WouldBlock()) {
                Watch(key, connection, SocketPoller::Writable);
                return;
            }
            if (sent <= 0) {
                Finish(key);
                return;
            }
            out.sent += static_cast<std::size_t>(sent);
        }
        if (out.sent < reply.bytes.size()) {
            if (drip) {
                Watch(key, connection, SocketPoller::None);
                SetTimer(key, connection, Clock::now() + interval);
            } else {
                Watch(key, connection, SocketPoller::Writable);
            }
            return;
        }
        Complete(key, connection);
    }

    // The reply is out: the connection ends where a fault says so, and reads on otherwise.
    void Complete(std::uint64_t key, Connection& connection)
    {
        const Reply reply = std::move(connection.out->reply);
        connection.out.reset();
        if (reply.reset) {
            Watch(key, connection, SocketPoller::None);
            connection.socket.Reset();
            Finish(key);
        } else if (reply.close) {
            connection.socket.ShutdownSend();
            Finish(key);
        } else {
            Watch(key, connection, SocketPoller::Readable);
        }
    }

    void Watch(std::uint64_t key, Connection& connection, unsigned interest)
    {
        if (connection.interest == interest || !connection.socket.Valid())
            return;
        poller.Set(connection.socket.Handle(), interest, key);
        connection.interest = interest;
    }

    void SetTimer(std::uint64_t key, Connection& connection, TimePoint when)
    {
        if (connection.timer)
            timers.erase({*connection.timer, key});
        connection.timer = when;
        timers.insert({when, key});
    }

    // The connection's exchange ends, then the connection is closed.
    void Finish(std::uint64_t key)
    {
        const auto found = connections.find(key);
        Connection& connection = found->second;
        Watch(key, connection, SocketPoller::None);
        if (connection.timer)
            timers.erase({*connection.timer, key});
        connection.engine->EndExchange(connection.id);
        connection.socket.Close();
        connections.erase(found);
        {
            std::lock_guard<std::mutex> lock(idleMutex);
            --open;
        }
        idleChanged.notify_all();
    }
};

TcpServer::TcpServer(Engine& engine, std::string address, std::uint16_t port)
    : TcpServer(std::vector<Printer>{{std::move(address), &engine}}, port)
{
}

TcpServer::TcpServer(std::vector<Printer> printers, std::uint16_t port)
    : impl(std::make_unique<Impl>(std::move(printers), port))
{
    impl->loop = std::thread([this] { impl->Run(); });
}

TcpServer::~TcpServer() { Stop(); }

void TcpServer::StopServing()
{
    impl->stopping = true;
    if (impl->loop.joinable())
        impl->loop.join();
}

bool TcpServer::WaitUntilIdle(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(impl->idleMutex);
    return impl->idleChanged.wait_for(lock, timeout, [&] { return impl->open == 0; });
}

std::string TcpServer::Endpoint() const
{
    const std::string& address = Address();
    const bool v6 = address.find(':') != std::string::npos;
    return (v6 ? "[" + address + "]" : address) + ":" + std::to_string(impl->port);
}

const std::string& TcpServer::Address() const { return impl->printers.front().address; }
std::uint16_t TcpServer::Port() const { return impl->port; }

} // namespace tp7xx::sim
