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
#include <string>

namespace quor::common::sockets {

// A SOCKET on Windows, a file descriptor elsewhere; both fit, and both use -1 for "none".
using NativeSocket = std::intptr_t;
constexpr NativeSocket InvalidSocket = -1;

enum class AddressFamily { IPv4, IPv6 };

// An address record with its port, opaque to the transport. Large enough for sockaddr_storage.
struct SocketAddress {
    alignas(8) unsigned char storage[128] = {};
    int length = 0;
    // The family of the socket that dials it.
    AddressFamily family = AddressFamily::IPv4;
};

// The one reading of a numeric address text, for every surface that dials one (the TCP
// transport, the fleet, the host texts people give): a text with a colon is an IPv6 address, any
// other an IPv4 address only as four decimal numbers from 0 to 255 without leading zeros, never a
// shorthand, octal or hex form ("127.1", "0x7f.0.0.1"). An IPv6 address that maps an IPv4 one
// ("::ffff:127.0.0.1") is dialled over IPv4. Fills the record with the port (host order); false,
// with no address in the record, for any other text (white space, a zone, more than 63
// characters among them).
bool ParseNumericAddress(const std::wstring& text, std::uint16_t port, SocketAddress& address);

// The reason of the calling thread's last failed socket call.
int LastSocketError();
// The number a wait that ran out of time reports (WSAETIMEDOUT 10060, ETIMEDOUT).
int TimedOutError();
// The number a refused connect reports (ECONNREFUSED, WSAECONNREFUSED).
int RefusedError();
// The number a connection the peer reset reports (ECONNRESET, WSAECONNRESET).
int ResetError();
// True for the reason of a call that would have had to wait (EAGAIN, WSAEWOULDBLOCK).
bool WouldBlock(int error);
// True for a connection the peer reset or aborted (ECONNRESET, EPIPE; WSAECONNRESET,
// WSAECONNABORTED).
bool IsReset(int error);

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

enum class Readiness { Readable, Writable };

// The calls on one socket, for whoever owns it by its handle (the fleet's event loops keep
// thousands, in tables of their own); Socket below is the owner the TCP transport uses, over the
// same calls.
//
// A non-blocking TCP stream socket of the family, not inherited by child processes: 0, or the
// system's error number with nothing opened.
int OpenStreamSocket(AddressFamily family, NativeSocket& handle);
// Closes the socket, without a shutdown first; the result is ignored.
void CloseSocket(NativeSocket handle);

enum class ConnectStart {
    Connected,
    InProgress, // goes on in the background: the socket becomes writable, or fails
    Failed,     // the reason is in LastSocketError()
};
// Starts a connect on a non-blocking socket. An interrupted connect goes on in the background,
// as one in progress does.
ConnectStart StartConnect(NativeSocket handle, const SocketAddress& address);
// What a connect that went on in the background ended with (SO_ERROR): 0 when it did not fail,
// else its error, or the error of asking.
int PendingError(NativeSocket handle);

// Bytes for one send call that takes several pieces.
struct OutgoingBytes {
    const std::uint8_t* data;
    std::size_t size;
};
// Send takes at most this many pieces per call.
constexpr std::size_t MaxSendPieces = 4;

// One send call of up to MaxSendPieces pieces, in order, as one stream of bytes (a gathered
// write: a frame and its framing byte leave together, without a copy). The count the system
// took, possibly fewer than offered, or -1 with the reason in LastSocketError() (WouldBlock()
// when there is no room now). Interrupted calls are retried. Never raises SIGPIPE.
std::int64_t SendBytes(NativeSocket handle, const OutgoingBytes* pieces, std::size_t count);
// One receive call of at most size bytes: the count that arrived, 0 when the peer has closed
// the connection, or -1 with the reason in LastSocketError() (WouldBlock() when nothing is
// there yet). Interrupted calls are retried.
std::int64_t ReceiveBytes(NativeSocket handle, std::uint8_t* data, std::size_t size);

// Owns one non-blocking stream socket.
class Socket {
public:
    // Send takes at most this many pieces per call.
    static constexpr std::size_t MaxPieces = MaxSendPieces;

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
