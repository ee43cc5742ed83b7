/*
 * Implements the scripted printer's sockets on POSIX calls. The constructor binds and listens, so
 * clients can connect before the worker thread accepts anything. AcceptOne then waits a bounded
 * time and hands out a descriptor that a PeerConnection owns until Close, Reset or its destructor
 * gives it up.
 */
#include "tcp/loopback_printer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace tp7xx::test {
namespace {

// Longer than any wait of the transport, so the printer side never gives up first.
constexpr int WaitSeconds = 30;

int Fd(std::intptr_t handle) { return static_cast<int>(handle); }

[[noreturn]] void Fail(const std::string& what)
{
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

socklen_t MakeAddress(const std::string& address, std::uint16_t port, sockaddr_storage& storage)
{
    storage = {};
    // A colon occurs only in IPv6 text, so it decides the family. The returned length must match
    // that family's record, not the larger storage.
    if (address.find(':') != std::string::npos) {
        auto& record = reinterpret_cast<sockaddr_in6&>(storage);
        record.sin6_family = AF_INET6;
        record.sin6_port = htons(port);
        if (inet_pton(AF_INET6, address.c_str(), &record.sin6_addr) != 1) {
            Fail("bad listener address " + address);
        }
        return sizeof(record);
    }
    auto& record = reinterpret_cast<sockaddr_in&>(storage);
    record.sin_family = AF_INET;
    record.sin_port = htons(port);
    if (inet_pton(AF_INET, address.c_str(), &record.sin_addr) != 1) {
        Fail("bad listener address " + address);
    }
    return sizeof(record);
}

} // namespace

LoopbackPrinter::LoopbackPrinter(const std::string& address, int backlog, std::uint16_t port)
{
    sockaddr_storage storage{};
    const socklen_t length = MakeAddress(address, port, storage);
    const int fd = socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        Fail("socket");
    }
    listener = fd;
    const int on = 1;
    // Lets a test bind an address again while old connections on it are still in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    if (bind(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0) {
        close(fd);
        Fail("bind " + address);
    }
    if (listen(fd, backlog) != 0) {
        close(fd);
        Fail("listen " + address);
    }
}

LoopbackPrinter::~LoopbackPrinter()
{
    // The worker may still be waiting on the listener, so it is joined before the descriptor is
    // closed.
    Finish();
    close(Fd(listener));
}

std::intptr_t LoopbackPrinter::AcceptOne()
{
    pollfd entry{Fd(listener), POLLIN, 0};
    if (poll(&entry, 1, WaitSeconds * 1000) != 1) {
        return -1;
    }
    const int fd = accept4(Fd(listener), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    timeval bound{WaitSeconds, 0};
    // A receive that exceeds the bound returns -1, which the receive loops treat as the end, so a
    // stuck client cannot block the join forever.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof(bound));
    return fd;
}

bool LoopbackPrinter::HasPendingConnection() const
{
    pollfd entry{Fd(listener), POLLIN, 0};
    // Only looks at the queue: a waiting connection stays there and can still be accepted.
    return poll(&entry, 1, 0) == 1;
}

PeerConnection::~PeerConnection()
{
    if (handle != -1) {
        close(Fd(handle));
    }
}

std::int64_t PeerConnection::ReceiveSome(std::uint8_t* data, std::size_t size)
{
    ssize_t n = 0;
    do {
        n = recv(Fd(handle), data, size, 0);
    } while (n < 0 && errno == EINTR);
    return n;
}

void PeerConnection::Send(const Bytes& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // Without MSG_NOSIGNAL, sending to a client that has gone would raise SIGPIPE and end the
        // test process.
        const ssize_t n = send(Fd(handle), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return;
        }
        sent += static_cast<std::size_t>(n);
    }
}

void PeerConnection::Close()
{
    shutdown(Fd(handle), SHUT_WR);
    close(Fd(handle));
    // Marks the descriptor as given up, so the destructor does not close a number the system may
    // have reused.
    handle = -1;
}

void PeerConnection::Reset()
{
    // Lingering for zero seconds makes close send a reset instead of an orderly end.
    linger abort{1, 0};
    setsockopt(Fd(handle), SOL_SOCKET, SO_LINGER, &abort, sizeof(abort));
    close(Fd(handle));
    handle = -1;
}

int ConnectionRefusedError() { return ECONNREFUSED; }

} // namespace tp7xx::test
