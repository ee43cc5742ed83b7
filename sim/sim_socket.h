#pragma once
// The few socket calls the simulator's TCP server and its tests' raw client need, over Winsock
// or BSD sockets. Owns one socket. What is the same on both systems (making a listener or a
// client from an address text, sending all of a buffer) is written once in sim_socket.cpp over
// the platform's primitives.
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

struct SimAddress;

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
    // Connects to a numeric address, blocking; throws std::runtime_error.
    static SimSocket Connect(const std::string& address, std::uint16_t port);

    bool Valid() const { return handle != Invalid; }
    // For a poller; the socket keeps owning it.
    std::intptr_t Handle() const { return handle; }
    // Calls on the socket then never block: they take or give what they can or say WouldBlock.
    void SetNonBlocking() const;
    // True when a read (or accept) would not block, false after `timeoutMs` without that.
    bool WaitReadable(int timeoutMs) const;
    // Invalid when no client is waiting (on a non-blocking listener) or on error.
    SimSocket Accept() const;
    // Bytes received, 0 when the peer closed, negative on error (WouldBlock() then tells an
    // empty non-blocking socket from a failure).
    long Receive(std::uint8_t* buffer, std::size_t size) const;
    // Bytes taken by the system, negative on error (WouldBlock(): none could be taken now).
    long Send(const std::uint8_t* data, std::size_t size) const;
    // Every byte, on a blocking socket; false when the peer is gone.
    bool SendAll(const std::uint8_t* data, std::size_t size) const;
    // Ends the sending direction so the peer sees the close after the last byte.
    void ShutdownSend() const;
    // Closes abortively: the peer's next receive fails with a connection reset (TCP RST).
    void Reset();
    void Close();

    // About the calling thread's last failed call on a socket.
    static bool WouldBlock();
    static bool WasReset();

private:
    static constexpr std::intptr_t Invalid = -1;
    explicit SimSocket(std::intptr_t handle) : handle(handle) {}

    // The platform's own steps; each raises std::runtime_error naming `address`.
    static SimSocket Open(const SimAddress& address, const std::string& text);
    void Bind(const SimAddress& address, const std::string& text) const;
    void StartListening(const std::string& text) const;
    void ConnectTo(const SimAddress& address, const std::string& text) const;

    std::intptr_t handle = Invalid;
};

} // namespace tp7xx::sim
