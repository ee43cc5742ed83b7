/*
 * Supplies the Winsock calls and the poller beneath the readiness interface's completions. Each
 * Poll builds its list afresh from the entries' current operations, waits in WSAPoll, and passes
 * what was reported to Ready. Sockets are non-blocking, so a call that cannot finish at once
 * answers WouldBlock or InProgress, and other errors come back negated. Wake sends a byte to a
 * loopback datagram socket that is in every list, which ends a wait early.
 */
#include "fleet/wsapoll_backend.h"

#include <ws2tcpip.h>

#include <stdexcept>
#include <string>

namespace quor::fleet {
namespace {

SOCKET Native(IoBackend::Connection connection) { return static_cast<SOCKET>(connection); }

[[noreturn]] void Refused(const char* call)
{
    throw std::runtime_error(std::string("the fleet's WSAPoll loop: ") + call +
                             " failed: Windows Sockets error " + std::to_string(WSAGetLastError()));
}

} // namespace

WsaPollBackend::WsaPollBackend()
{
    // A datagram socket bound to a loopback port of its own, and one that sends to it.
    wakeReceiver = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    wakeSender = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (wakeReceiver == INVALID_SOCKET || wakeSender == INVALID_SOCKET) {
        Refused("socket");
    }
    // The port stays 0, so bind lets the system pick a free one; getsockname writes that port back
    // into address, and connect then fixes it as the sender's target, which is why Wake can use a
    // plain send.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    if (bind(wakeReceiver, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(wakeReceiver, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        connect(wakeSender, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        Refused("bind");
    }
    // The receiver must not block, or the loop in Poll that empties it would hang once the last
    // datagram is read.
    u_long nonBlocking = 1;
    ioctlsocket(wakeReceiver, FIONBIO, &nonBlocking);
    ioctlsocket(wakeSender, FIONBIO, &nonBlocking);
}

WsaPollBackend::~WsaPollBackend()
{
    for (const auto& entry : Entries()) {
        closesocket(Native(entry.first));
    }
    closesocket(wakeReceiver);
    closesocket(wakeSender);
}

int WsaPollBackend::Open(common::sockets::AddressFamily family, Connection& connection)
{
    const int domain = family == common::sockets::AddressFamily::IPv4 ? AF_INET : AF_INET6;
    const SOCKET handle = WSASocketW(domain, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                     WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (handle == INVALID_SOCKET) {
        return WSAGetLastError();
    }
    u_long nonBlocking = 1;
    if (ioctlsocket(handle, FIONBIO, &nonBlocking) != 0) {
        // Read before closesocket, which may replace the thread's last error.
        const int error = WSAGetLastError();
        closesocket(handle);
        return error;
    }
    connection = static_cast<Connection>(handle);
    return 0;
}

std::int64_t WsaPollBackend::SystemConnect(Connection connection,
                                           const common::sockets::SocketAddress& address)
{
    if (connect(Native(connection), reinterpret_cast<const sockaddr*>(address.storage),
                address.length) == 0) {
        return 0;
    }
    const int error = WSAGetLastError();
    // Any other error goes back negated: WSAECONNREFUSED, 10061, becomes -10061, which cannot be
    // mistaken for 0, connected.
    return error == WSAEWOULDBLOCK || error == WSAEINPROGRESS ? InProgress : -error;
}

int WsaPollBackend::PendingError(Connection connection)
{
    int error = 0;
    int length = sizeof error;
    if (getsockopt(Native(connection), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error),
                   &length) != 0) {
        return WSAGetLastError();
    }
    return error != 0 ? error : WSAECONNREFUSED;
}

std::int64_t WsaPollBackend::SystemSend(Connection connection, const std::uint8_t* data,
                                        std::size_t size)
{
    const int sent =
        send(Native(connection), reinterpret_cast<const char*>(data), static_cast<int>(size), 0);
    if (sent != SOCKET_ERROR) {
        return sent;
    }
    const int error = WSAGetLastError();
    return error == WSAEWOULDBLOCK ? WouldBlock : -error;
}

std::int64_t WsaPollBackend::SystemReceive(Connection connection, std::uint8_t* buffer,
                                           std::size_t size)
{
    const int received =
        recv(Native(connection), reinterpret_cast<char*>(buffer), static_cast<int>(size), 0);
    // A result of 0 passes through as a count: on a stream socket it means the peer has closed its
    // side.
    if (received != SOCKET_ERROR) {
        return received;
    }
    const int error = WSAGetLastError();
    return error == WSAEWOULDBLOCK ? WouldBlock : -error;
}

void WsaPollBackend::SystemClose(Connection connection)
{
    shutdown(Native(connection), SD_BOTH);
    closesocket(Native(connection));
}

// Every turn asks again for what each connection waits for; nothing to register.
void WsaPollBackend::Watch(Entry& entry) { entry.watched = true; }

void WsaPollBackend::Poll(std::uint32_t timeoutMs)
{
    polled.clear();
    // The wake-up socket always takes slot 0, so the connections start at 1.
    polled.push_back({wakeReceiver, POLLRDNORM, 0});
    for (const auto& [connection, entry] : Entries()) {
        short events = 0;
        if (entry.operation == Operation::Connect || entry.operation == Operation::Send) {
            events = POLLWRNORM;
        } else if (entry.operation == Operation::Receive && !entry.readable) {
            events = POLLRDNORM;
        }
        if (events != 0) {
            polled.push_back({Native(connection), events, 0});
        }
    }
    // WSAPoll takes a signed time-out and waits forever on a negative one: 0xffffffff cast
    // directly would be -1, so larger values are capped at 0x7fffffff.
    const int timeout = timeoutMs > 0x7fffffffU ? 0x7fffffff : static_cast<int>(timeoutMs);
    if (WSAPoll(polled.data(), static_cast<ULONG>(polled.size()), timeout) <= 0) {
        return;
    }
    if (polled[0].revents != 0) {
        char drained[64];
        // Reads until nothing is left, so several wakes end one wait; a datagram left behind would
        // make the next WSAPoll return at once.
        while (recv(wakeReceiver, drained, sizeof drained, 0) > 0) {
        }
    }
    for (std::size_t i = 1; i < polled.size(); ++i) {
        const short events = polled[i].revents;
        if (events == 0) {
            continue;
        }
        // A hang-up counts as readable as well as failed, so POLLHUP alone gives {true, false,
        // true}; POLLERR alone gives {false, false, true}.
        Ready(static_cast<Connection>(polled[i].fd),
              {(events & (POLLRDNORM | POLLHUP)) != 0, (events & POLLWRNORM) != 0,
               (events & (POLLERR | POLLHUP | POLLNVAL)) != 0});
    }
}

void WsaPollBackend::Wake() noexcept
{
    const char one = 1;
    send(wakeSender, &one, 1, 0);
}

} // namespace quor::fleet
