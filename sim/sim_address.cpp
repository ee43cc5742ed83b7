/*
 * Turns an address text and a port into the bytes of a socket address record, trying IPv4 first
 * and IPv6 only when that fails.
 */
#include "sim/sim_address.h"

#include "common/socket_system.h"

#include <cstring>

namespace tp7xx::sim {
namespace {

// Takes `record` (family and port set) when `text` is a numeric address of its family.
template <class Record, class Address>
bool Fill(int family, const std::string& text, Record record, Address Record::*field,
          SimAddress& address)
{
    // inet_pton gives 1 only for a text it could convert. `record` is a copy and `address` is
    // written after this check, so a failed try leaves `address` untouched.
    if (inet_pton(family, text.c_str(), &(record.*field)) != 1)
        return false;
    std::memcpy(address.storage, &record, sizeof record);
    address.length = sizeof record;
    address.family = family;
    return true;
}

} // namespace

bool ParseNumericAddress(const std::string& text, std::uint16_t port, SimAddress& address)
{
    static_assert(sizeof(address.storage) >= sizeof(sockaddr_storage), "address record too small");
    // Clears an earlier result, so a failure leaves length and family at 0.
    address = SimAddress{};
    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    v4.sin_port = htons(port);
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(port);
    return Fill(AF_INET, text, v4, &sockaddr_in::sin_addr, address) ||
           Fill(AF_INET6, text, v6, &sockaddr_in6::sin6_addr, address);
}

} // namespace tp7xx::sim
