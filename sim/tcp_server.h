#pragma once
// Serves an Engine over TCP: one background thread accepts, each connection is served on its own
// thread (so overlapping connections are seen) and is one exchange of the engine.
#include "sim/engine.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace tp7xx::sim {

class TcpServer {
public:
    // `address` is a numeric IPv4 or IPv6 text ("127.0.0.5", "::1"). Listens before returning;
    // throws std::runtime_error when the address cannot be bound.
    TcpServer(Engine& engine, std::string address, std::uint16_t port = 9100);
    ~TcpServer();
    TcpServer(const TcpServer&) = delete;
    TcpServer& operator=(const TcpServer&) = delete;

    // Closes the listener and every connection and joins all threads. Idempotent.
    void Stop();
    // True once every connection accepted so far has been served to its end and its thread
    // joined, so nothing of it is left open; false after `timeout`.
    bool WaitUntilIdle(std::chrono::milliseconds timeout);
    const std::string& Address() const;
    std::uint16_t Port() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace tp7xx::sim
