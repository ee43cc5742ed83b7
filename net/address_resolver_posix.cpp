#include "net/address_resolver.h"

#include "common/unicode.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <memory>

namespace quor {
namespace {

struct AddressListDeleter {
    void operator()(addrinfo* list) const { freeaddrinfo(list); }
};
using AddressList = std::unique_ptr<addrinfo, AddressListDeleter>;

std::wstring Widen(const char* text) { return common::Utf8ToWide(text, std::strlen(text)); }

// The same texts as Windows gives for an address without port: dotted decimal, the colon form,
// and "%scope" after a scoped IPv6 address.
std::wstring IPv4Text(const sockaddr_in& address)
{
    char text[INET_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET, &address.sin_addr, text, sizeof(text)) == nullptr) {
        return std::wstring();
    }
    return Widen(text);
}

std::wstring IPv6Text(const sockaddr_in6& address)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET6, &address.sin6_addr, text, sizeof(text)) == nullptr) {
        return std::wstring();
    }
    std::wstring result = Widen(text);
    if (address.sin6_scope_id != 0) {
        result += L"%" + std::to_wstring(address.sin6_scope_id);
    }
    return result;
}

ResolvedAddress IPv4Entry(const addrinfo& entry)
{
    const auto& address = *reinterpret_cast<const sockaddr_in*>(entry.ai_addr);
    return {ResolvedAddress::Family::IPv4, address.sin_addr.s_addr == htonl(INADDR_LOOPBACK),
            IPv4Text(address)};
}

ResolvedAddress IPv6Entry(const addrinfo& entry)
{
    const auto& address = *reinterpret_cast<const sockaddr_in6*>(entry.ai_addr);
    return {ResolvedAddress::Family::IPv6, IN6_IS_ADDR_LOOPBACK(&address.sin6_addr) != 0,
            IPv6Text(address)};
}

} // namespace

bool ResolveAddresses(const char* hostName, std::vector<ResolvedAddress>& addresses)
{
    addresses.clear();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    if (getaddrinfo(hostName, nullptr, &hints, &found) != 0) {
        return false;
    }
    const AddressList list(found);
    for (const addrinfo* entry = list.get(); entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET) {
            addresses.push_back(IPv4Entry(*entry));
        } else if (entry->ai_family == AF_INET6) {
            addresses.push_back(IPv6Entry(*entry));
        }
    }
    return true;
}

bool NarrowHostName(const std::wstring& hostName, std::string& narrow)
{
    narrow.clear();
    if (hostName.empty()) {
        return false;
    }
    // A code point UTF-8 cannot carry would reach the resolver as U+FFFD: another name.
    for (const wchar_t c : hostName) {
        const auto code = static_cast<std::uint32_t>(c);
        if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
            return false;
        }
    }
    narrow = common::WideToUtf8(hostName);
    return true;
}

} // namespace quor
