#include "net/address_resolver.h"

#include "common/socket_layer.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>
#include <memory>

namespace quor {
namespace {

struct AddressListDeleter {
    void operator()(addrinfo* list) const { freeaddrinfo(list); }
};
using AddressList = std::unique_ptr<addrinfo, AddressListDeleter>;

constexpr DWORD AddressTextLength = 64;

std::wstring AddressText(const addrinfo& entry)
{
    wchar_t text[AddressTextLength] = {};
    DWORD length = AddressTextLength;
    if (WSAAddressToStringW(entry.ai_addr, static_cast<DWORD>(entry.ai_addrlen), nullptr, text,
                            &length) != 0) {
        return std::wstring();
    }
    return text;
}

bool IsIPv4Loopback(const addrinfo& entry)
{
    const auto* address = reinterpret_cast<const sockaddr_in*>(entry.ai_addr);
    return address->sin_addr.s_addr == htonl(INADDR_LOOPBACK);
}

bool IsIPv6Loopback(const addrinfo& entry)
{
    const auto* address = reinterpret_cast<const sockaddr_in6*>(entry.ai_addr);
    return std::memcmp(&address->sin6_addr, &in6addr_loopback, sizeof(in6_addr)) == 0;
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
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    if (getaddrinfo(hostName, nullptr, &hints, &found) != 0) {
        return false;
    }
    const AddressList list(found);
    for (const addrinfo* entry = list.get(); entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET) {
            addresses.push_back(
                {ResolvedAddress::Family::IPv4, IsIPv4Loopback(*entry), AddressText(*entry)});
        } else if (entry->ai_family == AF_INET6) {
            addresses.push_back(
                {ResolvedAddress::Family::IPv6, IsIPv6Loopback(*entry), AddressText(*entry)});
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
    // A character the code page lacks must fail the conversion, not turn into a look-alike or
    // "?". The default-character report does not exist for UTF-8, which is the thread's code page
    // on systems set to it; there, invalid input fails by itself.
    BOOL usedDefault = FALSE;
    DWORD flags = WC_NO_BEST_FIT_CHARS;
    BOOL* report = &usedDefault;
    int size = WideCharToMultiByte(CP_THREAD_ACP, flags, hostName.c_str(), -1, nullptr, 0, nullptr,
                                   report);
    if (size == 0 && GetLastError() == ERROR_INVALID_PARAMETER) {
        flags = WC_ERR_INVALID_CHARS;
        report = nullptr;
        size = WideCharToMultiByte(CP_THREAD_ACP, flags, hostName.c_str(), -1, nullptr, 0, nullptr,
                                   nullptr);
    }
    if (size <= 1 || usedDefault) {
        return false;
    }
    std::string converted(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_THREAD_ACP, flags, hostName.c_str(), -1, converted.data(), size, nullptr,
                        report);
    converted.resize(static_cast<std::size_t>(size) - 1);
    narrow = std::move(converted);
    return true;
}

} // namespace quor
