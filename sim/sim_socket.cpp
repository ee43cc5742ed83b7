/*
 * Holds the parts of SimSocket that don't depend on the platform: ownership of the handle, the two
 * factories and the full send. Both factories parse the text before they open a socket, so a bad
 * address throws with nothing to release. If a later step throws, the local SimSocket closes the
 * handle as it goes out of scope.
 */
#include "sim/sim_socket.h"

#include "sim/sim_address.h"

#include <stdexcept>
#include <utility>

namespace tp7xx::sim {
namespace {

SimAddress Parsed(const std::string& address, std::uint16_t port)
{
    SimAddress parsed;
    if (!ParseNumericAddress(address, port, parsed))
        throw std::runtime_error("not a numeric address: " + address);
    return parsed;
}

} // namespace

SimSocket::~SimSocket() { Close(); }

// The source is left Invalid, so two objects never close the same handle.
SimSocket::SimSocket(SimSocket&& other) noexcept : handle(std::exchange(other.handle, Invalid)) {}

SimSocket& SimSocket::operator=(SimSocket&& other) noexcept
{
    // Without this test, a self-move would close the socket it is meant to keep.
    if (this != &other) {
        Close();
        handle = std::exchange(other.handle, Invalid);
    }
    return *this;
}

SimSocket SimSocket::Listen(const std::string& address, std::uint16_t port)
{
    const SimAddress parsed = Parsed(address, port);
    SimSocket socket = Open(parsed, address);
    socket.Bind(parsed, address + ":" + std::to_string(port));
    socket.StartListening(address);
    return socket;
}

SimSocket SimSocket::Connect(const std::string& address, std::uint16_t port)
{
    const SimAddress parsed = Parsed(address, port);
    SimSocket socket = Open(parsed, address);
    socket.ConnectTo(parsed, address);
    return socket;
}

bool SimSocket::SendAll(const std::uint8_t* data, std::size_t size) const
{
    while (size > 0) {
        const long sent = Send(data, size);
        // Send may take only part: of 1000 bytes with 600 taken, the loop goes on with 400. Zero
        // counts as failure too, or the loop would never end.
        if (sent <= 0)
            return false;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

} // namespace tp7xx::sim
