#include "sim/sim_address.h"

#include "common/socket_system.h"

#include <cstring>

namespace tp7xx::sim {

bool ParseNumericAddress(const std::string& text, std::uint16_t port, SimAddress& address)
{
    static_assert(sizeof(address.storage) >= sizeof(sockaddr_storage), "address record too small");
    address = SimAddress{};
    sockaddr_in v4{};
    if (inet_pton(AF_INET, text.c_str(), &v4.sin_addr) == 1) {
        v4.sin_family = AF_INET;
        v4.sin_port = htons(port);
        std::memcpy(address.storage, &v4, sizeof v4);
        address.length = sizeof v4;
        address.family = AF_INET;
        return true;
    }
    sockaddr_in6 v6{};
    if (inet_pton(AF_INET6, text.c_str(), &v6.sin6_addr) == 1) {
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(port);
        std::memcpy(address.storage, &v6, sizeof v6);
        address.length = sizeof v6;
        address.family = AF_INET6;
        return true;
    }
    return false;
}

} // namespace tp7xx::sim
