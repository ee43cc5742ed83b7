/*
 * Turns numeric address text and a port into the system's own address record, copied as raw bytes
 * into the opaque storage with its true length, which Connect() later passes on.
 */
#include "common/socket_layer.h"

#include "common/socket_system.h"

#include <cstring>

namespace quor::common::sockets {

bool MakeAddress(AddressFamily family, const char* text, std::uint16_t port, SocketAddress& address)
{
    // Cleared first, so a rejected text leaves length 0 and not the address from an earlier call.
    address = SocketAddress{};
    static_assert(sizeof(address.storage) >= sizeof(sockaddr_storage), "address record too small");
    if (family == AddressFamily::IPv4) {
        sockaddr_in record{};
        record.sin_family = AF_INET;
        record.sin_port = htons(port);
        // inet_pton returns 0 for malformed text, so only 1 counts as success.
        if (inet_pton(AF_INET, text, &record.sin_addr) != 1) {
            return false;
        }
        std::memcpy(address.storage, &record, sizeof(record));
        address.length = sizeof(record);
        return true;
    }
    sockaddr_in6 record{};
    record.sin6_family = AF_INET6;
    record.sin6_port = htons(port);
    if (inet_pton(AF_INET6, text, &record.sin6_addr) != 1) {
        return false;
    }
    std::memcpy(address.storage, &record, sizeof(record));
    address.length = sizeof(record);
    return true;
}

} // namespace quor::common::sockets
