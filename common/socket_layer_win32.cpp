#include "common/socket_layer.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <climits>

namespace quor::common::sockets {
namespace {

SOCKET Native(NativeSocket handle) { return static_cast<SOCKET>(handle); }

int SystemFamily(AddressFamily family)
{
    return family == AddressFamily::IPv4 ? AF_INET : AF_INET6;
}

// Winsock counts in int; a larger request is served by the caller's next call.
int CallSize(std::size_t size) { return size > INT_MAX ? INT_MAX : static_cast<int>(size); }

timeval Bound(std::uint32_t milliseconds)
{
    timeval bound{};
    bound.tv_sec = static_cast<long>(milliseconds / 1000);
    bound.tv_usec = static_cast<long>((milliseconds % 1000) * 1000);
    return bound;
}

} // namespace

int LastSocketError() { return WSAGetLastError(); }

int TimedOutError() { return WSAETIMEDOUT; }

bool WouldBlock(int error) { return error == WSAEWOULDBLOCK; }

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
    if (created == INVALID_SOCKET) {
        return false;
    }
    handle = static_cast<NativeSocket>(created);
    u_long nonBlocking = 1;
    if (ioctlsocket(created, FIONBIO, &nonBlocking) != 0) {
        const int error = WSAGetLastError();
        Close();
        WSASetLastError(error);
        return false;
    }
    return true;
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
    const auto* record = reinterpret_cast<const sockaddr*>(address.storage);
    if (connect(Native(handle), record, address.length) == 0) {
        return true;
    }
    return WSAGetLastError() == WSAEWOULDBLOCK && WaitUntilConnected(timeoutMs);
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
    timeval bound = Bound(timeoutMs);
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

std::int64_t Socket::Send(const OutgoingBytes* pieces, std::size_t count) const
{
    // A piece too long for one buffer is cut, and the pieces after it wait for the next call, so
    // that the bytes stay in order.
    WSABUF buffers[MaxPieces];
    DWORD used = 0;
    for (std::size_t i = 0; i < std::min(count, MaxPieces); ++i) {
        const int size = CallSize(pieces[i].size);
        buffers[used].buf = reinterpret_cast<CHAR*>(const_cast<std::uint8_t*>(pieces[i].data));
        buffers[used].len = static_cast<ULONG>(size);
        ++used;
        if (static_cast<std::size_t>(size) != pieces[i].size) {
            break;
        }
    }
    DWORD sent = 0;
    if (WSASend(Native(handle), buffers, used, &sent, 0, nullptr, nullptr) == SOCKET_ERROR) {
        return -1;
    }
    return sent;
}

std::int64_t Socket::Receive(std::uint8_t* data, std::size_t size) const
{
    const int received = recv(Native(handle), reinterpret_cast<char*>(data), CallSize(size), 0);
    return received == SOCKET_ERROR ? -1 : received;
}

bool Socket::WaitUntil(Readiness readiness, std::uint32_t timeoutMs) const
{
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(Native(handle), &ready);
    timeval bound = Bound(timeoutMs);
    const bool readable = readiness == Readiness::Readable;
    const int result =
        select(0, readable ? &ready : nullptr, readable ? nullptr : &ready, nullptr, &bound);
    if (result == 0) {
        WSASetLastError(WSAETIMEDOUT);
        return false;
    }
    return result != SOCKET_ERROR;
}

} // namespace quor::common::sockets
