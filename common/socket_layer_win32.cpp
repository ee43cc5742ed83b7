#include "common/socket_layer.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <climits>
#include <cstring>

namespace quor::common::sockets {
namespace {

SOCKET Native(NativeSocket handle) { return static_cast<SOCKET>(handle); }

int SystemFamily(AddressFamily family)
{
    return family == AddressFamily::IPv4 ? AF_INET : AF_INET6;
}

// Winsock counts in int; a larger request is served by the caller's next call.
int CallSize(std::size_t size) { return size > INT_MAX ? INT_MAX : static_cast<int>(size); }

} // namespace

int LastSocketError() { return WSAGetLastError(); }

int TimedOutError() { return WSAETIMEDOUT; }

SocketLibrary::~SocketLibrary() { Cleanup(); }

int SocketLibrary::Start()
{
    WSADATA data{};
    const int result = WSAStartup(MAKEWORD(2, 2), &data);
    started = result == 0;
    return result;
}

void SocketLibrary::Cleanup()
{
    if (started) {
        WSACleanup();
        started = false;
    }
}

bool Socket::Open(AddressFamily family)
{
    Close();
    // WSA_FLAG_NO_HANDLE_INHERIT keeps the connection out of processes the host starts.
    const SOCKET created = WSASocketW(SystemFamily(family), SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                      WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    handle = created == INVALID_SOCKET ? InvalidSocket : static_cast<NativeSocket>(created);
    return handle != InvalidSocket;
}

void Socket::Close()
{
    if (handle == InvalidSocket) {
        return;
    }
    shutdown(Native(handle), SD_BOTH);
    closesocket(Native(handle));
    handle = InvalidSocket;
}

bool Socket::Connect(const SocketAddress& address, std::uint32_t timeoutMs)
{
    if (!SetBlocking(false)) {
        return false;
    }
    const auto* record = reinterpret_cast<const sockaddr*>(address.storage);
    if (connect(Native(handle), record, address.length) == SOCKET_ERROR) {
        if (WSAGetLastError() != WSAEWOULDBLOCK || !WaitUntilConnected(timeoutMs)) {
            return false;
        }
    }
    return SetBlocking(true) && SetTimeouts(timeoutMs);
}

bool Socket::WaitUntilConnected(std::uint32_t timeoutMs)
{
    // Winsock reports a refused connect through the except set, not the write set.
    fd_set writable;
    fd_set failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(Native(handle), &writable);
    FD_SET(Native(handle), &failed);
    timeval bound{};
    bound.tv_sec = static_cast<long>(timeoutMs / 1000);
    bound.tv_usec = static_cast<long>((timeoutMs % 1000) * 1000);
    const int ready = select(0, nullptr, &writable, &failed, &bound);
    if (ready == SOCKET_ERROR) {
        return false;
    }
    if (ready == 0) {
        WSASetLastError(WSAETIMEDOUT);
        return false;
    }
    if (FD_ISSET(Native(handle), &failed)) {
        int error = 0;
        int length = sizeof(error);
        if (getsockopt(Native(handle), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error),
                       &length) == 0) {
            WSASetLastError(error != 0 ? error : WSAECONNREFUSED);
        }
        return false;
    }
    return true;
}

bool Socket::SetBlocking(bool blocking)
{
    u_long nonBlocking = blocking ? 0 : 1;
    return ioctlsocket(Native(handle), FIONBIO, &nonBlocking) == 0;
}

bool Socket::SetTimeouts(std::uint32_t timeoutMs)
{
    const DWORD bound = timeoutMs;
    const auto* value = reinterpret_cast<const char*>(&bound);
    return setsockopt(Native(handle), SOL_SOCKET, SO_SNDTIMEO, value, sizeof(bound)) == 0 &&
           setsockopt(Native(handle), SOL_SOCKET, SO_RCVTIMEO, value, sizeof(bound)) == 0;
}

std::int64_t Socket::Send(const std::uint8_t* data, std::size_t size) const
{
    const int sent = send(Native(handle), reinterpret_cast<const char*>(data), CallSize(size), 0);
    return sent == SOCKET_ERROR ? -1 : sent;
}

std::int64_t Socket::Receive(std::uint8_t* data, std::size_t size) const
{
    const int received =
        recv(Native(handle), reinterpret_cast<char*>(data), CallSize(size), MSG_WAITALL);
    return received == SOCKET_ERROR ? -1 : received;
}

} // namespace quor::common::sockets
