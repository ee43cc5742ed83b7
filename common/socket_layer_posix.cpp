#include "common/socket_layer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace quor::common::sockets {
namespace {

int Descriptor(NativeSocket handle) { return static_cast<int>(handle); }

// SO_SNDTIMEO/SO_RCVTIMEO report a time-out as EAGAIN; callers should read it as a time-out.
void ReportTimeOutAsSuch()
{
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
        errno = ETIMEDOUT;
    }
}

int SystemFamily(AddressFamily family)
{
    return family == AddressFamily::IPv4 ? AF_INET : AF_INET6;
}

} // namespace

int LastSocketError() { return errno; }

int TimedOutError() { return ETIMEDOUT; }

SocketLibrary::~SocketLibrary() { Cleanup(); }

int SocketLibrary::Start()
{
    started = true;
    return 0;
}

void SocketLibrary::Cleanup() { started = false; }

bool Socket::Open(AddressFamily family)
{
    Close();
    handle = ::socket(SystemFamily(family), SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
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
    if (!SetBlocking(false)) {
        return false;
    }
    const auto* record = reinterpret_cast<const sockaddr*>(address.storage);
    if (::connect(Descriptor(handle), record, static_cast<socklen_t>(address.length)) != 0) {
        if (errno != EINPROGRESS || !WaitUntilConnected(timeoutMs)) {
            return false;
        }
    }
    return SetBlocking(true) && SetTimeouts(timeoutMs);
}

bool Socket::WaitUntilConnected(std::uint32_t timeoutMs)
{
    pollfd entry{Descriptor(handle), POLLOUT, 0};
    int ready = 0;
    do {
        ready = ::poll(&entry, 1, static_cast<int>(timeoutMs));
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) {
        return false;
    }
    if (ready == 0) {
        errno = ETIMEDOUT;
        return false;
    }
    int error = 0;
    socklen_t length = sizeof(error);
    if (::getsockopt(Descriptor(handle), SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
        return false;
    }
    if (error != 0) {
        errno = error;
        return false;
    }
    return true;
}

bool Socket::SetBlocking(bool blocking)
{
    const int flags = ::fcntl(Descriptor(handle), F_GETFL);
    if (flags < 0) {
        return false;
    }
    const int wanted = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    return ::fcntl(Descriptor(handle), F_SETFL, wanted) == 0;
}

bool Socket::SetTimeouts(std::uint32_t timeoutMs)
{
    timeval bound{};
    bound.tv_sec = static_cast<time_t>(timeoutMs / 1000);
    bound.tv_usec = static_cast<suseconds_t>((timeoutMs % 1000) * 1000);
    return ::setsockopt(Descriptor(handle), SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof(bound)) == 0 &&
           ::setsockopt(Descriptor(handle), SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof(bound)) == 0;
}

std::int64_t Socket::Send(const std::uint8_t* data, std::size_t size) const
{
    ssize_t sent = 0;
    do {
        sent = ::send(Descriptor(handle), data, size, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0) {
        ReportTimeOutAsSuch();
    }
    return sent;
}

std::int64_t Socket::Receive(std::uint8_t* data, std::size_t size) const
{
    ssize_t received = 0;
    do {
        received = ::recv(Descriptor(handle), data, size, MSG_WAITALL);
    } while (received < 0 && errno == EINTR);
    if (received < 0) {
        ReportTimeOutAsSuch();
    }
    return received;
}

} // namespace quor::common::sockets
