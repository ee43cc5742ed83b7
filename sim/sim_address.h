#pragma once
// A numeric IPv4 or IPv6 address with a port, as a socket address record, for the simulator's
// server and for its tests' raw client.
#include <cstdint>
#include <string>

namespace tp7xx::sim {

struct SimAddress {
    // Large enough for sockaddr_storage on both platforms.
    alignas(8) unsigned char storage[128] = {};
    int length = 0;
    int family = 0;
};

// False for a text that is neither a numeric IPv4 nor a numeric IPv6 address.
bool ParseNumericAddress(const std::string& text, std::uint16_t port, SimAddress& address);

} // namespace tp7xx::sim
