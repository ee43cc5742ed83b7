#pragma once
// The few socket calls the TCP server needs, over Winsock or BSD sockets. Owns one socket.
#include <cstddef>
#include <cstdint>
#include <string>

namespace tp7xx::sim {

// Winsock must be started before any socket call; a no-op elsewhere.
class SocketLibrary {
public:
    SocketLibrary();
    // Defined per system: on Windows it ends the Winsock use the constructor began.
    ~SocketLibrary(); // NOLINT(performance-trivially-destructible)
    SocketLibrary(const SocketLibrary&) = delete;
    SocketLibrary& operator=(const SocketLibrary&) = delete;
};

class SimSocket {
public:
    SimSocket() = default;
    ~SimSocket();
    SimSocket(SimSocket&& other) noexcept;
    SimSocket& operator=(SimSocket&& other) noexcept;
    SimSocket(const SimSocket&) = delete;
    SimSocket& operator=(const SimSocket&) = delete;

    // Binds a numeric IPv4 or IPv6 address and listens; throws std::runtime_error.
    static SimSocket Listen(const std::string& address, std::uint16_t port);

    bool Valid() const { return handle != Invalid; }
    // True when a read (or accept) would not block, false after `timeoutMs` without that.
    bool WaitReadable(int timeoutMs) const;
    SimSocket Accept() const;
    // Bytes received, 0 when the peer closed, negative on error.
    long Receive(std::uint8_t* buffer, std::size_t size) const;
    bool SendAll(const std::uint8_t* data, std::size_t size) const;
    // Ends the sending direction so the peer sees the close after the last byte.
    void ShutdownSend() const;
    // Closes abortively: the peer's next receive fails with a connection reset (TCP RST).
    void Reset();
    void Close();

private:
    static constexpr std::intptr_t Invalid = -1;
    explicit SimSocket(std::intptr_t handle) : handle(handle) {}
    std::intptr_t handle = Invalid;
};

} // namespace tp7xx::sim
