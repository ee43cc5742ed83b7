/*
 * Implements the scripted printer's sockets on Winsock. The constructor starts the library, binds
 * and listens, so clients can connect before the worker thread accepts anything. AcceptOne waits a
 * bounded time and hands out a handle that a PeerConnection owns until Close, Reset or its
 * destructor gives it up. Handles travel as std::intptr_t, which keeps Winsock types out of the
 * shared code.
 */
#include "tcp/loopback_printer.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <stdexcept>

namespace tp7xx::test {
namespace {

// Longer than any wait of the transport, so the printer side never gives up first.
constexpr int WaitSeconds = 30;

// INVALID_SOCKET has all bits set and so equals -1 as a signed value, which is why -1 can stand
// for no connection on both platforms.
SOCKET Native(std::intptr_t handle) { return static_cast<SOCKET>(handle); }

[[noreturn]] void Fail(const std::string& what)
{
    throw std::runtime_error(what + ": error " + std::to_string(WSAGetLastError()));
}

int MakeAddress(const std::string& address, std::uint16_t port, sockaddr_storage& storage)
{
    storage = {};
    // A colon occurs only in IPv6 text and so picks the family; bind later needs the length of
    // that family's record.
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
    WSADATA data{};
    // Winsock counts start-ups, so each printer makes its own call and the destructor balances it
    // with WSACleanup.
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        Fail("WSAStartup");
    }
    sockaddr_storage storage{};
    const int length = MakeAddress(address, port, storage);
    const SOCKET socket = ::socket(storage.ss_family, SOCK_STREAM, IPPROTO_TCP);
    if (socket == INVALID_SOCKET) {
        Fail("socket");
    }
    listener = static_cast<std::intptr_t>(socket);
    const BOOL on = TRUE;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof(on));
    if (bind(socket, reinterpret_cast<sockaddr*>(&storage), length) != 0) {
        closesocket(socket);
        Fail("bind " + address);
    }
    if (listen(socket, backlog) != 0) {
        closesocket(socket);
        Fail("listen " + address);
    }
}

LoopbackPrinter::~LoopbackPrinter()
{
    // The order matters: the worker may still be using the listener, and the sockets need the
    // library until they are closed.
    Finish();
    closesocket(Native(listener));
    WSACleanup();
}

std::intptr_t LoopbackPrinter::AcceptOne()
{
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(Native(listener), &readable);
    timeval bound{WaitSeconds, 0};
    // Winsock ignores the first argument. A result of 0 is the 30-second timeout, which ends the
    // worker when no client comes.
    if (select(0, &readable, nullptr, nullptr, &bound) != 1) {
        return -1;
    }
    const SOCKET socket = accept(Native(listener), nullptr, nullptr);
    if (socket == INVALID_SOCKET) {
        return -1;
    }
    // Winsock takes this bound as a DWORD in milliseconds, here 30000, and not as a timeval. A
    // receive that exceeds it fails, which ends the receive loops.
    const DWORD receiveBound = WaitSeconds * 1000;
    setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&receiveBound),
               sizeof(receiveBound));
    return static_cast<std::intptr_t>(socket);
}

bool LoopbackPrinter::HasPendingConnection() const
{
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(Native(listener), &readable);
    timeval none{0, 0};
    // A zero timeout makes this a look at the queue; the connection is not accepted and stays
    // waiting.
    return select(0, &readable, nullptr, nullptr, &none) == 1;
}

PeerConnection::~PeerConnection()
{
    if (handle != -1) {
        closesocket(Native(handle));
    }
}

std::int64_t PeerConnection::ReceiveSome(std::uint8_t* data, std::size_t size)
{
    return recv(Native(handle), reinterpret_cast<char*>(data), static_cast<int>(size), 0);
}

void PeerConnection::Send(const Bytes& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // One call may take only part of the bytes, so the loop goes on from what was sent. A
        // failure ends it silently, since a script's client may close early.
        const int n = send(Native(handle), reinterpret_cast<const char*>(bytes.data() + sent),
                           static_cast<int>(bytes.size() - sent), 0);
        if (n <= 0) {
            return;
        }
        sent += static_cast<std::size_t>(n);
    }
}

void PeerConnection::Close()
{
    // Ends the sending side first, so the client reads the bytes already sent and then an orderly
    // end.
    shutdown(Native(handle), SD_SEND);
    closesocket(Native(handle));
    // Keeps the destructor from closing the same handle a second time.
    handle = -1;
}

void PeerConnection::Reset()
{
    // Lingering on with zero seconds makes closesocket abort the connection instead of ending it
    // in order.
    linger abort{1, 0};
    setsockopt(Native(handle), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort),
               sizeof(abort));
    closesocket(Native(handle));
    handle = -1;
}

// The system's number for a refused connection, which differs between platforms, for tests to
// compare with the reported error.
int ConnectionRefusedError() { return WSAECONNREFUSED; }

} // namespace tp7xx::test
