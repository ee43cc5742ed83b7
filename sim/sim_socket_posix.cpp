/*
 * Wraps the POSIX socket calls around the descriptor in `handle`. A server goes through Open, Bind
 * and StartListening in that order, a client through Open and ConnectTo; these throw with the
 * errno text when they fail. Accept, Receive and Send report failure by their result instead, so
 * WouldBlock and WasReset, which read errno, must be asked before another call can change it.
 */
#include "sim/sim_socket.h"

#include "sim/sim_address.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace tp7xx::sim {
namespace {

std::runtime_error SocketError(const std::string& what, const std::string& address)
{
    return std::runtime_error(what + " " + address + ": " + std::strerror(errno));
}

int Fd(std::intptr_t handle) { return static_cast<int>(handle); }

} // namespace

// POSIX sockets need no process-wide start-up or clean-up.
SocketLibrary::SocketLibrary() = default;
SocketLibrary::~SocketLibrary() = default;

SimSocket SimSocket::Open(const SimAddress& address, const std::string& text)
{
    SimSocket socket(::socket(address.family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP));
    if (!socket.Valid())
        throw SocketError("cannot create a socket for", text);
    return socket;
}

void SimSocket::Bind(const SimAddress& address, const std::string& text) const
{
    // Tests rebind the same address right after the previous server stopped.
    int on = 1;
    setsockopt(Fd(handle), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const auto* record = reinterpret_cast<const sockaddr*>(address.storage);
    if (bind(Fd(handle), record, static_cast<socklen_t>(address.length)) != 0)
        throw SocketError("cannot bind", text);
}

void SimSocket::StartListening(const std::string& text) const
{
    if (listen(Fd(handle), SOMAXCONN) != 0)
        throw SocketError("cannot listen on", text);
}

void SimSocket::ConnectTo(const SimAddress& address, const std::string& text) const
{
    const auto* record = reinterpret_cast<const sockaddr*>(address.storage);
    int result;
    do {
        result = connect(Fd(handle), record, static_cast<socklen_t>(address.length));
    } while (result != 0 && errno == EINTR);
    if (result != 0)
        throw SocketError("cannot connect to", text);
}

void SimSocket::SetNonBlocking() const
{
    // The current flags are read first so that O_NONBLOCK is added to them instead of replacing
    // them.
    fcntl(Fd(handle), F_SETFL, fcntl(Fd(handle), F_GETFL) | O_NONBLOCK);
}

bool SimSocket::WaitReadable(int timeoutMs) const
{
    pollfd entry{Fd(handle), POLLIN, 0};
    // A hang-up or a socket error also counts as readable; a time-out and a failed poll both give
    // false.
    return poll(&entry, 1, timeoutMs) > 0;
}

SimSocket SimSocket::Accept() const
{
    return SimSocket(accept4(Fd(handle), nullptr, nullptr, SOCK_CLOEXEC));
}

long SimSocket::Receive(std::uint8_t* buffer, std::size_t size) const
{
    ssize_t got;
    do {
        got = recv(Fd(handle), buffer, size, 0);
    } while (got < 0 && errno == EINTR);
    return static_cast<long>(got);
}

long SimSocket::Send(const std::uint8_t* data, std::size_t size) const
{
    ssize_t sent;
    do {
        // Without MSG_NOSIGNAL, sending to a peer that has closed would raise SIGPIPE and by
        // default end the process. The result may be less than `size`.
        sent = send(Fd(handle), data, size, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return static_cast<long>(sent);
}

void SimSocket::ShutdownSend() const
{
    if (Valid())
        shutdown(Fd(handle), SHUT_WR);
}

void SimSocket::Reset()
{
    if (!Valid())
        return;
    // Lingering for zero seconds makes close drop unsent data and send a reset, so it must be set
    // before Close.
    linger abortive{1, 0};
    setsockopt(Fd(handle), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    Close();
}

void SimSocket::Close()
{
    if (Valid())
        close(Fd(handle));
    // Forgetting the descriptor keeps a second Close from closing a reused number.
    handle = Invalid;
}

bool SimSocket::WouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK; }

bool SimSocket::WasReset() { return errno == ECONNRESET; }

} // namespace tp7xx::sim
