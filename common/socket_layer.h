#pragma once
// The few socket calls the TCP transport makes, behind one small surface so that the transport
// itself stays portable. Windows Sockets and BSD sockets differ in types, start-up, flags and
// error numbers; those differences end here.
//
// Failures are reported the way the systems report them: a false or negative result, with the
// reason in LastSocketError() (WSAGetLastError() on Windows, errno elsewhere). Waits that run out
// of time report TimedOutError() on both systems, so callers see one reason for a time-out.
//
// A socket never blocks: a call that would have to wait fails with an error that WouldBlock()
// recognises, and the caller waits with WaitUntil() for as long as its own bound allows. So one
// clock can bound a whole reply, however many calls it takes.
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
// True for the reason of a call that would have had to wait (EAGAIN, WSAEWOULDBLOCK).
bool WouldBlock(int error);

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

// Bytes for one send call that takes several pieces.
struct OutgoingBytes {
    const std::uint8_t* data;
    std::size_t size;
};

enum class Readiness { Readable, Writable };

// Owns one non-blocking stream socket.
class Socket {
public:
    // Send takes at most this many pieces per call.
    static constexpr std::size_t MaxPieces = 4;

    Socket() = default;
    ~Socket() { Close(); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // A non-blocking TCP stream socket of the family, not inherited by child processes.
    bool Open(AddressFamily family);
    bool IsOpen() const { return handle != InvalidSocket; }
    // Shuts both directions down and closes; results are ignored. Harmless when not open.
    void Close();

    // Connects within timeoutMs. A refusal and a time-out both return false.
    bool Connect(const SocketAddress& address, std::uint32_t timeoutMs);

    // One send call of up to MaxPieces pieces, in order, as one stream of bytes (a gathered
    // write: a frame and its framing byte leave together, without a copy). The count the system
    // took, possibly fewer than offered, or -1. Never raises SIGPIPE.
    std::int64_t Send(const OutgoingBytes* pieces, std::size_t count) const;
    // One receive call of at most size bytes: the count that arrived, 0 when the peer has closed
    // the connection, or -1.
    std::int64_t Receive(std::uint8_t* data, std::size_t size) const;
    // Waits until the socket is ready, at most timeoutMs. False on a time-out (LastSocketError()
    // is TimedOutError()) or a failure. An interrupted wait returns true: the call that follows
    // finds out whether there was anything. A wait for readability may take in what it waited
    // for (Windows), which the next Receive hands out first, with an error or the end of the
    // stream it met.
    bool WaitUntil(Readiness readiness, std::uint32_t timeoutMs) const;

private:
    bool WaitUntilConnected(std::uint32_t timeoutMs);
    // Windows: WaitUntil(Readable), which receives on the way.
    bool WaitForBytes(std::uint32_t timeoutMs) const;

    NativeSocket handle = InvalidSocket;
    // Windows: what a wait for readability received on the way (see socket_layer_win32.cpp),
    // handed out by the next Receive before anything else.
    struct Received {
        unsigned char bytes[64];
        std::size_t size = 0;
        std::size_t taken = 0;
        int error = 0;       // a receive that failed; 0 when none did
        bool closed = false; // the peer closed the connection
    };
    mutable Received received;
};

} // namespace quor::common::sockets
