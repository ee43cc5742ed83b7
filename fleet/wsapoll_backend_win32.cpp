/*
 * Drives connections by readiness: each turn rebuilds the WSAPoll array from the entries' current
 * operations, waits, and passes what the sockets report to Ready. Slot 0 of that array belongs to
 * a loopback datagram socket, so a byte sent by Wake ends a wait early. Both wake-up sockets live
 * from constructor to destructor.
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
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    // Port 0 lets the system pick a free port; getsockname then writes it into the address that
    // connect needs, so the order matters.
    if (bind(wakeReceiver, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(wakeReceiver, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        connect(wakeSender, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        Refused("bind");
    }
    u_long nonBlocking = 1;
    // The drain loop in Poll ends when recv fails on an empty queue; a blocking socket would hang
    // the turn there.
    ioctlsocket(wakeReceiver, FIONBIO, &nonBlocking);
    ioctlsocket(wakeSender, FIONBIO, &nonBlocking);
}

WsaPollBackend::~WsaPollBackend()
{
    closesocket(wakeReceiver);
    closesocket(wakeSender);
}

// Every turn asks again for what each connection waits for; nothing to register.
void WsaPollBackend::Watch(Entry& entry) { entry.watched = true; }

void WsaPollBackend::Poll(std::uint32_t timeoutMs)
{
    polled.clear();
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
    // WSAPoll takes a negative time-out as an endless wait: 0xffffffff cast directly would become
    // -1, hence the cap.
    const int timeout = timeoutMs > 0x7fffffffU ? 0x7fffffff : static_cast<int>(timeoutMs);
    if (WSAPoll(polled.data(), static_cast<ULONG>(polled.size()), timeout) <= 0) {
        return;
    }
    if (polled[0].revents != 0) {
        char drained[64];
        while (recv(wakeReceiver, drained, sizeof drained, 0) > 0) {
        }
    }
    // Skips the wake-up slot. Ready is called only after the walk over Entries() has ended.
    for (std::size_t i = 1; i < polled.size(); ++i) {
        const short events = polled[i].revents;
        if (events == 0) {
            continue;
        }
        // A hang-up sets both the first and third flags: POLLHUP alone gives true, false, true,
        // false.
        Ready(static_cast<Connection>(polled[i].fd),
              {(events & (POLLRDNORM | POLLHUP)) != 0, (events & POLLWRNORM) != 0,
               (events & (POLLERR | POLLHUP | POLLNVAL)) != 0, (events & POLLERR) != 0});
    }
}

void WsaPollBackend::Wake() noexcept
{
    const char one = 1;
    send(wakeSender, &one, 1, 0);
}

} // namespace quor::fleet
