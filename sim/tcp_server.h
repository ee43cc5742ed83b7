#pragma once
// Serves Engines over TCP, one printer per address, all from one thread: every listener and
// every connection is on one event loop (epoll on Linux, WSAPoll on Windows), so a fleet of
// thousands of printers costs no thread per printer or connection. Each connection is one
// exchange of its address's engine; overlapping connections are served side by side, and the
// faults' pauses are timers of the loop, so one slow printer holds up no other.
#include "sim/engine.h"
#include "sim/server.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tp7xx::sim {

class TcpServer : public Server {
public:
    struct Printer {
        std::string address; // a numeric IPv4 or IPv6 text ("127.0.0.5", "::1")
        Engine* engine;      // not owned; outlives the server
    };

    // One printer. Listens before returning; throws std::runtime_error when the address cannot
    // be bound.
    TcpServer(Engine& engine, std::string address, std::uint16_t port = 9100);
    // A printer on each address, all on `port`. Listens on every address before returning;
    // throws std::runtime_error (naming the address) when one cannot be bound, and then listens
    // on none.
    TcpServer(std::vector<Printer> printers, std::uint16_t port = 9100);
    ~TcpServer() override;

    // True once every connection accepted so far has been served to its end and closed.
    bool WaitUntilIdle(std::chrono::milliseconds timeout) override;
    std::string Endpoint() const override;
    // The first printer's address.
    const std::string& Address() const;
    std::uint16_t Port() const;

protected:
    void StopServing() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace tp7xx::sim
