/*
 * Drives the socket through plain descriptor calls and leaves failure reasons in errno, where
 * LastSocketError() picks them up. Open() has to succeed first; Connect() then starts the
 * handshake and hands an unfinished one to WaitUntilConnected(), which polls against a deadline.
 * Send() and Receive() do not wait for readiness: when they would block they return -1, and the
 * caller polls through WaitUntil() and tries again.
 */
#include "common/socket_layer.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace quor::common::sockets {
namespace {

int Descriptor(NativeSocket handle) { return static_cast<int>(handle); }

// poll counts in int, and a negative count waits forever.
int PollTimeout(std::int64_t milliseconds)
{
    // An overdue -5 ms becomes 0, an immediate check, and 3000000000 ms becomes INT_MAX instead of
    // wrapping negative.
    return static_cast<int>(std::clamp<std::int64_t>(milliseconds, 0, INT_MAX));
}

int SystemFamily(AddressFamily family)
{
    return family == AddressFamily::IPv4 ? AF_INET : AF_INET6;
}

} // namespace

int LastSocketError() { return errno; }

int TimedOutError() { return ETIMEDOUT; }

bool WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

SocketLibrary::~SocketLibrary() { Cleanup(); }

int SocketLibrary::Start()
{
    started = true;
    return 0;
}

void SocketLibrary::Cleanup() { started = false; }

bool Socket::Open(AddressFamily family)
{
    // Overwriting handle while a socket is open would leak its descriptor.
    Close();
    handle =
        ::socket(SystemFamily(family), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    return handle != InvalidSocket;
}

void Socket::Close()
{
    if (handle == InvalidSocket) {
        return;
    }
    ::shutdown(Descriptor(handle), SHUT_RDWR);
    ::close(Descriptor(handle));
    handle = InvalidSocket;
}

bool Socket::Connect(const SocketAddress& address, std::uint32_t timeoutMs)
{
    const auto* record = reinterpret_cast<const sockaddr*>(address.storage);
    if (::connect(Descriptor(handle), record, static_cast<socklen_t>(address.length)) == 0) {
        return true;
    }
    // An interrupted connect goes on in the background, as one in progress does.
    return (errno == EINPROGRESS || errno == EINTR) && WaitUntilConnected(timeoutMs);
}

bool Socket::WaitUntilConnected(std::uint32_t timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    // Fixed once, so signals cannot stretch the wait: interrupted after 4000 of 10000 ms, the next
    // poll gets the remaining 6000.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    pollfd entry{Descriptor(handle), POLLOUT, 0};
    for (;;) {
        // Rounded up, so 0.4 ms left polls for 1 ms; rounding down would give 0 and end the wait
        // early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        const int ready = ::poll(&entry, 1, PollTimeout(left.count()));
        if (ready > 0) {
            break;
        }
        if (ready == 0) {
            errno = ETIMEDOUT;
            return false;
        }
        if (errno != EINTR) {
            return false;
        }
    }
    // Writable and no error: connected. Only a failure needs the socket asked why.
    if ((entry.revents & (POLLERR | POLLHUP)) == 0) {
        return true;
    }
    int error = 0;
    socklen_t length = sizeof(error);
    if (::getsockopt(Descriptor(handle), SOL_SOCKET, SO_ERROR, &error, &length) == 0) {
        // SO_ERROR can read 0 although poll flagged the socket; the substitute keeps the failure
        // from being reported with a stale errno.
        errno = error != 0 ? error : ECONNREFUSED;
    }
    return false;
}

std::int64_t Socket::Send(const OutgoingBytes* pieces, std::size_t count) const
{
    iovec vectors[MaxPieces];
    // Pieces past the fourth are not offered, and the caller notices from the returned count.
    count = std::min(count, MaxPieces);
    for (std::size_t i = 0; i < count; ++i) {
        vectors[i].iov_base = const_cast<std::uint8_t*>(pieces[i].data);
        vectors[i].iov_len = pieces[i].size;
    }
    msghdr message{};
    message.msg_iov = vectors;
    message.msg_iovlen = count;
    ssize_t sent = 0;
    do {
        // EINTR means the signal came before any byte was taken, so repeating the call cannot send
        // bytes twice.
        sent = ::sendmsg(Descriptor(handle), &message, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent;
}

std::int64_t Socket::Receive(std::uint8_t* data, std::size_t size) const
{
    ssize_t received = 0;
    do {
        received = ::recv(Descriptor(handle), data, size, 0);
    } while (received < 0 && errno == EINTR);
    return received;
}

bool Socket::WaitUntil(Readiness readiness, std::uint32_t timeoutMs) const
{
    const short events = readiness == Readiness::Readable ? POLLIN : POLLOUT;
    pollfd entry{Descriptor(handle), events, 0};
    const int ready = ::poll(&entry, 1, PollTimeout(timeoutMs));
    if (ready == 0) {
        errno = ETIMEDOUT;
        return false;
    }
    // POLLERR and POLLHUP also make ready positive; the send or receive that follows then reports
    // the actual reason.
    return ready > 0 || errno == EINTR;
}

} // namespace quor::common::sockets
