/*
 * Runs nonblocking TCP over the POSIX socket calls and uses poll for the waits. The free functions
 * work on a bare handle, while Socket owns one handle and adds the time limits. A connection goes
 * through Open, then Connect, then Send and Receive, with WaitUntil between attempts that would
 * block. Failures travel in errno: a method returns false or -1 and the caller reads
 * LastSocketError before another system call can overwrite it. OpenStreamSocket and PendingError
 * return the error code itself instead.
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
    // A deadline already passed gives a negative value, which becomes 0, so poll checks once and
    // returns; 3000000000 becomes INT_MAX.
    return static_cast<int>(std::clamp<std::int64_t>(milliseconds, 0, INT_MAX));
}

int SystemFamily(AddressFamily family)
{
    return family == AddressFamily::IPv4 ? AF_INET : AF_INET6;
}

} // namespace

int LastSocketError() { return errno; }

int RefusedError() { return ECONNREFUSED; }

int ResetError() { return ECONNRESET; }

int TimedOutError() { return ETIMEDOUT; }

bool WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

bool IsReset(int error) { return error == ECONNRESET || error == EPIPE; }

int OpenStreamSocket(AddressFamily family, NativeSocket& handle)
{
    // Nonblocking from creation, so connect, send and receive return at once and the time limits
    // rest with poll. SOCK_CLOEXEC keeps the descriptor out of programs this process executes.
    const int descriptor =
        ::socket(SystemFamily(family), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (descriptor < 0) {
        return errno;
    }
    handle = descriptor;
    return 0;
}

void CloseSocket(NativeSocket handle) { ::close(Descriptor(handle)); }

ConnectStart StartConnect(NativeSocket handle, const SocketAddress& address)
{
    const auto* record = reinterpret_cast<const sockaddr*>(address.storage);
    if (::connect(Descriptor(handle), record, static_cast<socklen_t>(address.length)) == 0) {
        return ConnectStart::Connected;
    }
    // An interrupted connect carries on in the background, so EINTR is waited for like EINPROGRESS
    // rather than retried.
    return errno == EINPROGRESS || errno == EINTR ? ConnectStart::InProgress : ConnectStart::Failed;
}

int PendingError(NativeSocket handle)
{
    int error = 0;
    socklen_t length = sizeof error;
    // Reading SO_ERROR also clears it, so a second call would not see the same error.
    if (::getsockopt(Descriptor(handle), SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
        return errno;
    }
    return error;
}

std::int64_t SendBytes(NativeSocket handle, const OutgoingBytes* pieces, std::size_t count)
{
    ssize_t sent = 0;
    if (count == 1) {
        // One piece needs no vector for the kernel to copy in.
        do {
            // MSG_NOSIGNAL makes a write to a closed connection fail with EPIPE instead of raising
            // SIGPIPE, which by default ends the process.
            sent = ::send(Descriptor(handle), pieces->data, pieces->size, MSG_NOSIGNAL);
        } while (sent < 0 && errno == EINTR);
        return sent;
    }
    iovec vectors[MaxSendPieces];
    // Pieces past the limit are left out, so the result can be short of the total and the caller
    // must send the rest.
    count = std::min(count, MaxSendPieces);
    for (std::size_t i = 0; i < count; ++i) {
        vectors[i].iov_base = const_cast<std::uint8_t*>(pieces[i].data);
        vectors[i].iov_len = pieces[i].size;
    }
    msghdr message{};
    message.msg_iov = vectors;
    message.msg_iovlen = count;
    do {
        sent = ::sendmsg(Descriptor(handle), &message, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent;
}

std::int64_t ReceiveBytes(NativeSocket handle, std::uint8_t* data, std::size_t size)
{
    ssize_t received = 0;
    do {
        received = ::recv(Descriptor(handle), data, size, 0);
    } while (received < 0 && errno == EINTR);
    return received;
}

SocketLibrary::~SocketLibrary() { Cleanup(); }

int SocketLibrary::Start()
{
    started = true;
    return 0;
}

void SocketLibrary::Cleanup() { started = false; }

bool Socket::Open(AddressFamily family)
{
    // Reopening releases the old descriptor first; if opening then fails, the handle stays
    // InvalidSocket.
    Close();
    const int error = OpenStreamSocket(family, handle);
    if (error != 0) {
        errno = error;
        return false;
    }
    return true;
}

void Socket::Close()
{
    if (handle == InvalidSocket) {
        return;
    }
    ::shutdown(Descriptor(handle), SHUT_RDWR);
    CloseSocket(handle);
    // Marks the handle as gone, so a repeated Close cannot hit a descriptor number the system has
    // since reused.
    handle = InvalidSocket;
}

bool Socket::Connect(const SocketAddress& address, std::uint32_t timeoutMs)
{
    switch (StartConnect(handle, address)) {
    case ConnectStart::Connected:
        return true;
    case ConnectStart::InProgress:
        return WaitUntilConnected(timeoutMs);
    case ConnectStart::Failed:
        break;
    }
    return false;
}

bool Socket::WaitUntilConnected(std::uint32_t timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    // The deadline is fixed once, so signals cannot stretch the wait: interrupted after 4000 of
    // 10000 ms, the next poll gets about 6000.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    pollfd entry{Descriptor(handle), POLLOUT, 0};
    for (;;) {
        // Rounding up turns a remaining 0.4 ms into 1, so poll does not time out before the
        // deadline.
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
    const int error = PendingError(handle);
    // Falls back to a refusal when no error is pending, so a failed connect never leaves errno at
    // 0.
    errno = error != 0 ? error : RefusedError();
    return false;
}

std::int64_t Socket::Send(const OutgoingBytes* pieces, std::size_t count) const
{
    return SendBytes(handle, pieces, count);
}

std::int64_t Socket::Receive(std::uint8_t* data, std::size_t size) const
{
    return ReceiveBytes(handle, data, size);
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
    // An interrupted wait counts as ready although nothing may have come, so callers must be
    // prepared for the next call to block and wait again, as TcpPrintDevice::ReadBytes does.
    return ready > 0 || errno == EINTR;
}

} // namespace quor::common::sockets
