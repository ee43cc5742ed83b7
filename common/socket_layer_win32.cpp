#include "common/socket_layer.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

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

// Events for overlapped receives, kept for the process and lent out one per wait, so that a
// wait costs no object of its own. Auto-reset; a signal left by a receive that completed at
// once is harmless, since every wake is checked against the receive's own result.
class ReceiveEvents {
public:
    // Null when the system gives none.
    HANDLE Lend()
    {
        {
            const std::lock_guard<std::mutex> guard(mutex);
            if (!idle.empty()) {
                HANDLE event = idle.back();
                idle.pop_back();
                return event;
            }
        }
        return CreateEventW(nullptr, FALSE, FALSE, nullptr);
    }
    void GiveBack(HANDLE event)
    {
        const std::lock_guard<std::mutex> guard(mutex);
        idle.push_back(event);
    }

private:
    std::mutex mutex;
    std::vector<HANDLE> idle;
};

// Never destroyed: a socket may wait while the process exits.
ReceiveEvents& Events()
{
    static auto* const events = new ReceiveEvents();
    return *events;
}

// One lent event for the length of a wait.
class LentEvent {
public:
    LentEvent() : event(Events().Lend()) {}
    ~LentEvent()
    {
        if (event != nullptr) {
            Events().GiveBack(event);
        }
    }
    LentEvent(const LentEvent&) = delete;
    LentEvent& operator=(const LentEvent&) = delete;
    HANDLE Get() const { return event; }

private:
    HANDLE event;
};

} // namespace

int LastSocketError() { return WSAGetLastError(); }

int RefusedError() { return WSAECONNREFUSED; }

int ResetError() { return WSAECONNRESET; }

int TimedOutError() { return WSAETIMEDOUT; }

bool WouldBlock(int error) { return error == WSAEWOULDBLOCK; }

bool IsReset(int error) { return error == WSAECONNRESET || error == WSAECONNABORTED; }

int OpenStreamSocket(AddressFamily family, NativeSocket& handle)
{
    // WSA_FLAG_NO_HANDLE_INHERIT keeps the connection out of processes the host starts.
    const SOCKET created = WSASocketW(SystemFamily(family), SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                      WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (created == INVALID_SOCKET) {
        return WSAGetLastError();
    }
    u_long nonBlocking = 1;
    if (ioctlsocket(created, FIONBIO, &nonBlocking) != 0) {
        const int error = WSAGetLastError();
        closesocket(created);
        return error;
    }
    handle = static_cast<NativeSocket>(created);
    return 0;
}

// closesocket alone closes in order: what was sent goes out, then the end of the stream. No other
// process shares the socket (it is not inherited), so a shutdown first would only add a request
// (two round trips to the Wine server).
void CloseSocket(NativeSocket handle) { closesocket(Native(handle)); }

ConnectStart StartConnect(NativeSocket handle, const SocketAddress& address)
{
    const auto* record = reinterpret_cast<const sockaddr*>(address.storage);
    if (connect(Native(handle), record, address.length) == 0) {
        return ConnectStart::Connected;
    }
    const int error = WSAGetLastError();
    return error == WSAEWOULDBLOCK || error == WSAEINPROGRESS ? ConnectStart::InProgress
                                                              : ConnectStart::Failed;
}

int PendingError(NativeSocket handle)
{
    int error = 0;
    int length = sizeof(error);
    if (getsockopt(Native(handle), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error),
                   &length) != 0) {
        return WSAGetLastError();
    }
    return error;
}

std::int64_t SendBytes(NativeSocket handle, const OutgoingBytes* pieces, std::size_t count)
{
    // A piece too long for one buffer is cut, and the pieces after it wait for the next call, so
    // that the bytes stay in order.
    WSABUF buffers[MaxSendPieces];
    DWORD used = 0;
    for (std::size_t i = 0; i < std::min(count, MaxSendPieces); ++i) {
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

std::int64_t ReceiveBytes(NativeSocket handle, std::uint8_t* data, std::size_t size)
{
    const int count = recv(Native(handle), reinterpret_cast<char*>(data), CallSize(size), 0);
    return count == SOCKET_ERROR ? -1 : count;
}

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
    const int error = OpenStreamSocket(family, handle);
    if (error != 0) {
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
    CloseSocket(handle);
    handle = InvalidSocket;
    received = Received();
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
        const int error = PendingError(handle);
        WSASetLastError(error != 0 ? error : RefusedError());
        return false;
    }
    return true;
}

std::int64_t Socket::Send(const OutgoingBytes* pieces, std::size_t count) const
{
    return SendBytes(handle, pieces, count);
}

std::int64_t Socket::Receive(std::uint8_t* data, std::size_t size) const
{
    if (received.taken < received.size) {
        const std::size_t count = std::min(size, received.size - received.taken);
        std::memcpy(data, received.bytes + received.taken, count);
        received.taken += count;
        return static_cast<std::int64_t>(count);
    }
    if (received.error != 0) {
        WSASetLastError(std::exchange(received.error, 0));
        return -1;
    }
    if (received.closed) {
        return 0;
    }
    return ReceiveBytes(handle, data, size);
}

// Waiting for a reply is one overlapped receive into the socket's own small buffer, waited for
// on a kept event, where a select and a receive after it would be two requests to the
// system (under Wine: seven round trips to the server against four). What came is handed out
// by the next Receive.
bool Socket::WaitForBytes(std::uint32_t timeoutMs) const
{
    if (received.taken < received.size || received.error != 0 || received.closed) {
        return true;
    }
    received = Received();
    const LentEvent event;
    if (event.Get() == nullptr) {
        return false;
    }
    WSABUF buffer{sizeof received.bytes, reinterpret_cast<CHAR*>(received.bytes)};
    WSAOVERLAPPED overlapped{};
    overlapped.hEvent = event.Get();
    DWORD count = 0;
    DWORD flags = 0;
    bool done = WSARecv(Native(handle), &buffer, 1, &count, &flags, &overlapped, nullptr) == 0;
    if (!done && WSAGetLastError() != WSA_IO_PENDING) {
        received.error = WSAGetLastError();
        return true;
    }
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    while (!done) {
        const ULONGLONG now = GetTickCount64();
        const DWORD left = now >= end ? 0 : static_cast<DWORD>(end - now);
        if (WaitForSingleObject(overlapped.hEvent, left) != WAIT_OBJECT_0) {
            // Given up: the receive is cancelled and waited for, so nothing writes into the
            // buffer later; bytes that came at the last moment are kept all the same.
            CancelIoEx(reinterpret_cast<HANDLE>(handle), &overlapped);
            done = WSAGetOverlappedResult(Native(handle), &overlapped, &count, TRUE, &flags);
            if (!done) {
                const int error = WSAGetLastError();
                WSASetLastError(error == WSA_OPERATION_ABORTED ? WSAETIMEDOUT : error);
                return false;
            }
            break;
        }
        done = WSAGetOverlappedResult(Native(handle), &overlapped, &count, FALSE, &flags);
        if (!done && WSAGetLastError() != WSA_IO_INCOMPLETE) {
            received.error = WSAGetLastError();
            return true;
        }
    }
    received.size = count;
    received.closed = count == 0;
    return true;
}

bool Socket::WaitUntil(Readiness readiness, std::uint32_t timeoutMs) const
{
    if (readiness == Readiness::Readable) {
        return WaitForBytes(timeoutMs);
    }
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
