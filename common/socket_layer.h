#pragma once
// The few socket calls the TCP transport makes, behind one small surface so that the transport
// itself stays portable. Windows Sockets and BSD sockets differ in types, start-up, flags and
// error numbers; those differences end here.
//
// Failures are reported the way the systems report them: a false or negative result, with the
// reason in LastSocketError() (WSAGetLastError() on Windows, errno elsewhere). Waits that run out
// of time report TimedOutError() on both systems, so callers see one reason for a time-out.
#include <cstddef>
#include <cstdint>

namespace quor::common::sockets {

// A SOCKET on Windows, a file descriptor elsewhere; both fit, and both use -1 for "none".
using NativeSocket = std::intptr_t;
constexpr NativeSocket InvalidSocket = -1;

enum class AddressFamily { IPv4, IPv6 };

// An address record with its port, opaque to the transport. Large enough for sockaddr_storage.
struct SocketAddress {
    alignas(8) unsigned char storage[128] = {};
    int length = 0;
};

// Fills the record from a numeric address text (UTF-8) of the family and a port in host order.
// False when the system's text parser rejects the text; the record then holds no address.
bool MakeAddress(AddressFamily family, const char* text, std::uint16_t port,
                 SocketAddress& address);

// The reason of the calling thread's last failed socket call.
int LastSocketError();
// The number a wait that ran out of time reports (WSAETIMEDOUT 10060, ETIMEDOUT).
int TimedOutError();

// One start-up of the socket library (WSAStartup 2.2 on Windows, nothing elsewhere), balanced by
// Cleanup() or the destructor, whichever comes first.
class SocketLibrary {
public:
    SocketLibrary() = default;
    ~SocketLibrary();
    SocketLibrary(const SocketLibrary&) = delete;
    SocketLibrary& operator=(const SocketLibrary&) = delete;

    // 0 when started, otherwise the start-up's own error code (not LastSocketError()).
    int Start();
    void Cleanup();

private:
    bool started = false;
};

// Owns one stream socket. Every wait it makes is bounded by the time-out given to Connect.
class Socket {
public:
    Socket() = default;
    ~Socket() { Close(); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // A TCP stream socket of the family, not inherited by child processes.
    bool Open(AddressFamily family);
    bool IsOpen() const { return handle != InvalidSocket; }
    // Shuts both directions down and closes; results are ignored. Harmless when not open.
    void Close();

    // Connects within timeoutMs and then bounds every later send and receive by the same time.
    // A refusal and a time-out both return false.
    bool Connect(const SocketAddress& address, std::uint32_t timeoutMs);

    // One send call of at most size bytes; the count the system took, or -1. The system may take
    // fewer than offered; the caller continues with the rest. Never raises SIGPIPE.
    std::int64_t Send(const std::uint8_t* data, std::size_t size) const;
    // One receive call that waits for all size bytes (MSG_WAITALL); the count that arrived, 0
    // when the peer closed the connection before sending any, or -1.
    std::int64_t Receive(std::uint8_t* data, std::size_t size) const;

private:
    bool WaitUntilConnected(std::uint32_t timeoutMs);
    bool SetBlocking(bool blocking);
    bool SetTimeouts(std::uint32_t timeoutMs);

    NativeSocket handle = InvalidSocket;
};

} // namespace quor::common::sockets
