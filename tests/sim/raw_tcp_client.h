#pragma once
// A bare TCP client for the simulator's tests: connect, send, receive with a bound, close. It
// sits on the simulator's own socket layer, never on the library's transports it is meant to
// check.
#include "sim/sim_socket.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tp7xx::sim::test {

// Whether a server's abortive close (linger time zero) reaches its peer as a reset here; where
// it does not, the peer sees an orderly close.
extern const bool AbortiveCloseResets;

class RawTcpClient {
public:
    // Throws std::runtime_error when the connection fails.
    RawTcpClient(const std::string& address, std::uint16_t port = 9100);

    void Send(const std::vector<std::uint8_t>& bytes);
    // Up to `count` bytes: fewer when the peer closes or `timeoutMs` passes without a byte.
    std::vector<std::uint8_t> Receive(std::size_t count, int timeoutMs = 5000);
    // True when the peer has closed or reset the connection.
    bool PeerClosed(int timeoutMs = 5000);
    // True when the peer has reset the connection (an abortive close), not closed it in order.
    bool PeerReset(int timeoutMs = 5000);
    void Close();

private:
    SocketLibrary library;
    SimSocket socket;
};

} // namespace tp7xx::sim::test
