#include "sim/sim_socket.h"

#include "sim/sim_address.h"

#include <chrono>
#include <stdexcept>
#include <thread>
#include <winsock2.h>
#include <ws2tcpip.h>

namespace tp7xx::sim {
namespace {

SOCKET Raw(std::intptr_t handle) { return static_cast<SOCKET>(handle); }

std::runtime_error SocketError(const std::string& what, const std::string& address)
{
    return std::runtime_error(what + " " + address + ": Winsock error " +
                              std::to_string(WSAGetLastError()));
}

} // namespace

SocketLibrary::SocketLibrary()
{
    WSADATA data{};
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
        throw std::runtime_error("WSAStartup failed");
}

SocketLibrary::~SocketLibrary() { WSACleanup(); }

SimSocket SimSocket::Listen(const std::string& address, std::uint16_t port)
{
    SimAddress parsed;
    if (!ParseNumericAddress(address, port, parsed)) {
        throw std::runtime_error("not a numeric address: " + address);
    }
    SimSocket socket(static_cast<std::intptr_t>(::socket(parsed.family, SOCK_STREAM, IPPROTO_TCP)));
    if (!socket.Valid())
        throw SocketError("cannot create a socket for", address);
    // Winsock's SO_REUSEADDR would let two servers share one address; exclusive use is the
    // sound choice there, and a closed listener frees its address at once anyway.
    BOOL on = TRUE;
    setsockopt(Raw(socket.handle), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
               reinterpret_cast<const char*>(&on), sizeof on);
    // Under Wine a bind is now and then refused for a moment while another process serves the
    // same port on another loopback address; a test that starts its printer then must not fail.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    const auto* record = reinterpret_cast<const sockaddr*>(parsed.storage);
    while (bind(Raw(socket.handle), record, parsed.length) != 0) {
        if (WSAGetLastError() != WSAEADDRINUSE || std::chrono::steady_clock::now() > giveUp)
            throw SocketError("cannot bind", address + ":" + std::to_string(port));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (listen(Raw(socket.handle), SOMAXCONN) != 0)
        throw SocketError("cannot listen on", address);
    return socket;
}

bool SimSocket::WaitReadable(int timeoutMs) const
{
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(Raw(handle), &readable);
    timeval timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    return select(0, &readable, nullptr, nullptr, &timeout) > 0;
}

SimSocket SimSocket::Accept() const
{
    SOCKET accepted = ::accept(Raw(handle), nullptr, nullptr);
    return SimSocket(accepted == INVALID_SOCKET ? Invalid : static_cast<std::intptr_t>(accepted));
}

long SimSocket::Receive(std::uint8_t* buffer, std::size_t size) const
{
    int chunk = size > 0x40000000 ? 0x40000000 : static_cast<int>(size);
    return recv(Raw(handle), reinterpret_cast<char*>(buffer), chunk, 0);
}

bool SimSocket::SendAll(const std::uint8_t* data, std::size_t size) const
{
    while (size > 0) {
        int chunk = size > 0x40000000 ? 0x40000000 : static_cast<int>(size);
        int sent = send(Raw(handle), reinterpret_cast<const char*>(data), chunk, 0);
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
        shutdown(Raw(handle), SD_SEND);
}

void SimSocket::Reset()
{
    if (!Valid())
        return;
    linger abortive{1, 0};
    // Windows sends the reset; Wine 8 closes in order all the same.
    setsockopt(Raw(handle), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abortive),
               sizeof abortive);
    Close();
}

void SimSocket::Close()
{
    if (Valid())
        closesocket(Raw(handle));
    handle = Invalid;
}

} // namespace tp7xx::sim
