#include "net/address_resolver.h"

#include "common/socket_layer.h"
#include "common/socket_system.h"

#include <cstring>
#include <memory>

namespace quor {
namespace {

struct AddressListDeleter {
    void operator()(addrinfo* list) const { freeaddrinfo(list); }
};
using AddressList = std::unique_ptr<addrinfo, AddressListDeleter>;

bool IsLoopback(const addrinfo& entry)
{
    if (entry.ai_family == AF_INET) {
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry.ai_addr);
        // The address is held in network byte order, so the constant is converted before
        // comparing.
        return address->sin_addr.s_addr == htonl(INADDR_LOOPBACK);
    }
    // Anything but AF_INET is read as IPv6 here; ResolveAddresses lets only these two families
    // through.
    const auto* address = reinterpret_cast<const sockaddr_in6*>(entry.ai_addr);
    return std::memcmp(&address->sin6_addr, &in6addr_loopback, sizeof(in6_addr)) == 0;
}

ResolvedAddress Entry(const addrinfo& entry)
{
    const auto family =
        entry.ai_family == AF_INET ? ResolvedAddress::Family::IPv4 : ResolvedAddress::Family::IPv6;
    return {family, IsLoopback(entry),
            AddressText(entry.ai_addr, static_cast<std::size_t>(entry.ai_addrlen))};
}

} // namespace

bool ResolveAddresses(const char* hostName, std::vector<ResolvedAddress>& addresses)
{
    addresses.clear();
    common::sockets::SocketLibrary library;
    if (library.Start() != 0) {
        return false;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type, the resolver may list the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    if (getaddrinfo(hostName, nullptr, &hints, &found) != 0) {
        return false;
    }
    const AddressList list(found);
    for (const addrinfo* entry = list.get(); entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET || entry->ai_family == AF_INET6) {
            addresses.push_back(Entry(*entry));
        }
    }
    return true;
}

} // namespace quor
