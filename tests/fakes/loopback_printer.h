#pragma once
// A stand-in printer on a loopback address (port 9100 unless a test names another) for the
// transport's tests: it listens, accepts one connection and plays a script against it on its own
// thread. Every wait it makes is bounded, so a failing test ends instead of hanging.
#include <cstddef>
#include <cstdint>
#include "common/socket_layer.h"

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace tp7xx::test {

using Bytes = std::vector<std::uint8_t>;

// The printer's end of one accepted connection.
class PeerConnection {
public:
    explicit PeerConnection(std::intptr_t handle) : handle(handle) {}
    ~PeerConnection();
    PeerConnection(const PeerConnection&) = delete;
    PeerConnection& operator=(const PeerConnection&) = delete;

    // Up to count bytes: fewer only when the client closed or nothing came for a long while.
    Bytes Receive(std::size_t count);
    // Everything until the client closes the connection.
    Bytes ReceiveUntilClosed();
    void Send(const Bytes& bytes);
    // An orderly close (FIN) after the bytes sent so far.
    void Close();
    // An abortive close: the client sees the connection reset.
    void Reset();

private:
    std::int64_t ReceiveSome(std::uint8_t* data, std::size_t size);
    std::intptr_t handle;
};

class LoopbackPrinter {
public:
    using Script = std::function<void(PeerConnection&)>;

    // Binds address:port (one of fakes/test_addresses.h, or "::1" through
    // fakes/shared_endpoint.h) and listens; throws std::runtime_error when it cannot. A backlog
    // of 0 with no Serve() call makes a listener that lets one connection in and then ignores
    // every further one.
    explicit LoopbackPrinter(const std::string& address, int backlog = 4,
                             std::uint16_t port = 9100);
    ~LoopbackPrinter();
    LoopbackPrinter(const LoopbackPrinter&) = delete;
    LoopbackPrinter& operator=(const LoopbackPrinter&) = delete;

    // Accepts one connection on a thread of its own and runs the script on it.
    void Serve(Script script);
    // Waits until the script has run (or no connection came). Idempotent.
    void Finish();
    bool Accepted() const { return accepted; }
    // True when a connection waits to be accepted (only meaningful before Serve()).
    bool HasPendingConnection() const;

private:
    std::intptr_t AcceptOne(); // -1 when nobody connected in time

    quor::common::sockets::SocketLibrary library;
    std::intptr_t listener = -1;
    std::thread worker;
    bool accepted = false;
};

// The socket error a connection attempt to an address without a listener reports.
int ConnectionRefusedError();

// What differs between the systems' socket calls; everything else is shared.
void CloseSocket(std::intptr_t handle);
int SendFlags();

} // namespace tp7xx::test
