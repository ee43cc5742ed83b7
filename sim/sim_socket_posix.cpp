#include "sim/sim_socket.h"

#include "sim/sim_address.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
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

} // namespace

SocketLibrary::SocketLibrary() = default;
SocketLibrary::~SocketLibrary() = default;

SimSocket SimSocket::Listen(const std::string& address, std::uint16_t port)
{
    SimAddress parsed;
    if (!ParseNumericAddress(address, port, parsed)) {
        throw std::runtime_error("not a numeric address: " + address);
    }
    SimSocket socket(::socket(parsed.family, SOCK_STREAM, IPPROTO_TCP));
    if (!socket.Valid())
        throw SocketError("cannot create a socket for", address);
    // Tests rebind the same address right after the previous server stopped.
    int on = 1;
    setsockopt(static_cast<int>(socket.handle), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const auto* record = reinterpret_cast<const sockaddr*>(parsed.storage);
    if (bind(static_cast<int>(socket.handle), record, parsed.length) != 0)
        throw SocketError("cannot bind", address + ":" + std::to_string(port));
    if (listen(static_cast<int>(socket.handle), SOMAXCONN) != 0)
        throw SocketError("cannot listen on", address);
    return socket;
}

bool SimSocket::WaitReadable(int timeoutMs) const
{
    pollfd entry{static_cast<int>(handle), POLLIN, 0};
    return poll(&entry, 1, timeoutMs) > 0;
}

SimSocket SimSocket::Accept() const
{
    return SimSocket(::accept(static_cast<int>(handle), nullptr, nullptr));
}

long SimSocket::Receive(std::uint8_t* buffer, std::size_t size) const
{
    ssize_t got;
    do {
        got = recv(static_cast<int>(handle), buffer, size, 0);
    } while (got < 0 && errno == EINTR);
    return static_cast<long>(got);
}

bool SimSocket::SendAll(const std::uint8_t* data, std::size_t size) const
{
    while (size > 0) {
        ssize_t sent = send(static_cast<int>(handle), data, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

void SimSocket::ShutdownSend() const
{
    if (Valid())
        shutdown(static_cast<int>(handle), SHUT_WR);
}

void SimSocket::Reset()
{
    if (!Valid())
        return;
    linger abortive{1, 0};
    setsockopt(static_cast<int>(handle), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    Close();
}

void SimSocket::Close()
{
    if (Valid())
        close(static_cast<int>(handle));
    handle = Invalid;
}

} // namespace tp7xx::sim
