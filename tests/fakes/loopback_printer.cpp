/*
 * Plays the printer's end of a TCP connection over plain sockets. The constructor leaves a socket
 * listening; Serve starts a thread that accepts one connection, wraps it in a PeerConnection and
 * passes it to the script, and Finish joins that thread. The accept and each read first wait in
 * select for at most WaitSeconds. Handles are kept as std::intptr_t, with -1 for none, and cast
 * back to the system's own type for the socket calls.
 */
#include "fakes/loopback_printer.h"

#include "common/socket_system.h"

#include <stdexcept>

namespace tp7xx::test {
namespace {

using RawSocket = decltype(::socket(0, 0, 0));

// Longer than any wait of the transport, so the printer side never gives up first.
constexpr int WaitSeconds = 30;

RawSocket Raw(std::intptr_t handle) { return static_cast<RawSocket>(handle); }

[[noreturn]] void Fail(const std::string& what)
{
    throw std::runtime_error(what + ": socket error " +
                             std::to_string(quor::common::sockets::LastSocketError()));
}

int MakeAddress(const std::string& address, std::uint16_t port, sockaddr_storage& storage)
{
    storage = {};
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

// True when the socket has something to read (data, a connection, a close) within the time.
bool Readable(std::intptr_t handle, int seconds)
{
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(Raw(handle), &readable);
    timeval bound{seconds, 0};
    // select gives 1 when the socket is ready, 0 when the time is up and -1 on an error, so the
    // last two both count as not readable.
    return ::select(static_cast<int>(Raw(handle)) + 1, &readable, nullptr, nullptr, &bound) == 1;
}

} // namespace

LoopbackPrinter::LoopbackPrinter(const std::string& address, int backlog, std::uint16_t port)
{
    if (library.Start() != 0) {
        throw std::runtime_error("the socket library did not start");
    }
    sockaddr_storage storage{};
    const int length = MakeAddress(address, port, storage);
    const RawSocket created = ::socket(storage.ss_family, SOCK_STREAM, IPPROTO_TCP);
    listener = static_cast<std::intptr_t>(created);
    // Winsock's INVALID_SOCKET also becomes -1 through the cast, so one test serves both systems.
    if (listener == -1) {
        Fail("socket");
    }
    const int on = 1;
    ::setsockopt(created, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof(on));
    if (::bind(created, reinterpret_cast<sockaddr*>(&storage), length) != 0) {
        // The destructor does not run when the constructor throws, so the listener has to be
        // closed here.
        CloseSocket(listener);
        Fail("bind " + address);
    }
    if (::listen(created, backlog) != 0) {
        CloseSocket(listener);
        Fail("listen " + address);
    }
}

LoopbackPrinter::~LoopbackPrinter()
{
    // The worker uses the listener and this object's members, so it must have ended before either
    // goes away.
    Finish();
    CloseSocket(listener);
}

void LoopbackPrinter::Serve(Script script)
{
    worker = std::thread([this, script = std::move(script)] {
        const std::intptr_t handle = AcceptOne();
        if (handle == -1) {
            return;
        }
        accepted = true;
        // Owns the accepted handle: it is closed when the script returns, unless the script
        // already closed or reset it.
        PeerConnection connection(handle);
        script(connection);
    });
}

void LoopbackPrinter::Finish()
{
    if (worker.joinable()) {
        // Joining leaves the thread not joinable, which makes a second call do nothing.
        worker.join();
    }
}

std::intptr_t LoopbackPrinter::AcceptOne()
{
    if (!Readable(listener, WaitSeconds)) {
        return -1;
    }
    return static_cast<std::intptr_t>(::accept(Raw(listener), nullptr, nullptr));
}

bool LoopbackPrinter::HasPendingConnection() const { return Readable(listener, 0); }

PeerConnection::~PeerConnection()
{
    if (handle != -1) {
        CloseSocket(handle);
    }
}

std::int64_t PeerConnection::ReceiveSome(std::uint8_t* data, std::size_t size)
{
    if (!Readable(handle, WaitSeconds)) {
        return -1;
    }
    return ::recv(Raw(handle), reinterpret_cast<char*>(data), static_cast<int>(size), 0);
}

Bytes PeerConnection::Receive(std::size_t count)
{
    Bytes bytes(count);
    std::size_t received = 0;
    while (received < count) {
        const std::int64_t n = ReceiveSome(bytes.data() + received, count - received);
        // 0 is the client's close; a negative value is an error or a wait that ran out. Either way
        // the bytes received so far are returned.
        if (n <= 0) {
            break;
        }
        received += static_cast<std::size_t>(n);
    }
    bytes.resize(received);
    return bytes;
}

Bytes PeerConnection::ReceiveUntilClosed()
{
    Bytes bytes;
    std::uint8_t chunk[65536];
    for (;;) {
        const std::int64_t n = ReceiveSome(chunk, sizeof(chunk));
        if (n <= 0) {
            return bytes;
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
}

void PeerConnection::Send(const Bytes& bytes)
{
    std::size_t sent = 0;
    // send may take only part of the bytes, so the loop goes on from the first one not yet taken.
    while (sent < bytes.size()) {
        const std::int64_t n =
            ::send(Raw(handle), reinterpret_cast<const char*>(bytes.data() + sent),
                   static_cast<int>(bytes.size() - sent), SendFlags());
        if (n <= 0) {
            return;
        }
        sent += static_cast<std::size_t>(n);
    }
}

void PeerConnection::Close()
{
    // 1 is SHUT_WR and SD_SEND alike: the client reads an orderly end after what was sent.
    ::shutdown(Raw(handle), 1);
    CloseSocket(handle);
    // Keeps the destructor from closing the same handle again.
    handle = -1;
}

void PeerConnection::Reset()
{
    // Lingering switched on with a time of 0 makes the close drop unsent data and send a reset
    // instead of a FIN.
    linger abort{};
    abort.l_onoff = 1;
    abort.l_linger = 0;
    ::setsockopt(Raw(handle), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort),
                 sizeof(abort));
    CloseSocket(handle);
    handle = -1;
}

} // namespace tp7xx::test
