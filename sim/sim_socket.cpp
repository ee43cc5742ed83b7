#include "sim/sim_socket.h"

#include <utility>

namespace tp7xx::sim {

SimSocket::~SimSocket() { Close(); }

SimSocket::SimSocket(SimSocket&& other) noexcept : handle(std::exchange(other.handle, Invalid)) {}

SimSocket& SimSocket::operator=(SimSocket&& other) noexcept
{
    if (this != &other) {
        Close();
        handle = std::exchange(other.handle, Invalid);
    }
    return *this;
}

} // namespace tp7xx::sim
