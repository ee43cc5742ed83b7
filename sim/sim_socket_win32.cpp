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

// Winsock counts in int.
int Chunk(std::size_t size) { return size > 0x40000000 ? 0x40000000 : static_cast<int>(size); }

} // namespace

SocketLibrary::SocketLibrary()
{
    WSADATA data{};
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
        throw std::runtime_error("WSAStartup failed");
}

SocketLibrary::~SocketLibrary() { WSACleanup(); }

SimSocket SimSocket::Open(const SimAddress& address, const std::string& text)
{
    const SOCKET raw = ::socket(address.family, SOCK_STREAM, IPPROTO_TCP);
    SimSocket socket(raw == INVALID_SOCKET ? Invalid : static_cast<std::intptr_t>(raw));
    if (!socket.Valid())
        throw SocketError("cannot create a socket for", text);
    return socket;
}

void SimSocket::Bind(const SimAddress& address, const std::string& text) const
{
    // Winsock's SO_REUSEADDR would let two servers share one address; exclusive use is the
    // sound choice there, and a closed listener frees its address at once anyway.
    BOOL on = TRUE;
    setsockopt(Raw(handle), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on),
               sizeof on);
    // Under Wine a bind is now and then refused for a moment while another process serves the
    // same port on another loopback address; a test that starts its printer then must not fail.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    const auto* record = reinterpret_cast<const sockaddr*>(address.storage);
    while (bind(Raw(handle), record, address.length) != 0) {
        if (WSAGetLastError() != WSAEADDRINUSE || std::chrono::steady_clock::now() > giveUp)
            throw SocketError("cannot bind", text);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

void SimSocket::StartListening(const std::string& text) const
{
    if (listen(Raw(handle), SOMAXCONN) != 0)
        throw SocketError("cannot listen on", text);
}

void SimSocket::ConnectTo(const SimAddress& address, const std::string& text) const
{
    const auto* record = reinterpret_cast<const sockaddr*>(address.storage);
    if (connect(Raw(handle), record, address.length) != 0)
        throw SocketError("cannot connect to", text);
}

void SimSocket::SetNonBlocking() const
{
    u_long on = 1;
    ioctlsocket(Raw(handle), FIONBIO, &on);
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
    const SOCKET accepted = ::accept(Raw(handle), nullptr, nullptr);
    return SimSocket(accepted == INVALID_SOCKET ? Invalid : static_cast<std::intptr_t>(accepted));
}

long SimSocket::Receive(std::uint8_t* buffer, std::size_t size) const
{
    return recv(Raw(handle), reinterpret_cast<char*>(buffer), Chunk(size), 0);
}

long SimSocket::Send(const std::uint8_t* data, std::size_t size) const
{
    return send(Raw(handle), reinterpret_cast<const char*>(data), Chunk(size), 0);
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

bool SimSocket::WouldBlock() { return WSAGetLastError() == WSAEWOULDBLOCK; }

bool SimSocket::WasReset() { return WSAGetLastError() == WSAECONNRESET; }

} // namespace tp7xx::sim
