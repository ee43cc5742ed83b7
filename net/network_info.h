#pragma once
// Turns a print queue's Standard TCP/IP port into the text of one address the TCP transport can
// connect to, or an empty text. Nothing here raises or logs: a queue without a usable address is
// an ordinary answer ("not a network printer"), and the routing turns it into the empty result.
#include "net/address_resolver.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quor {

class NetworkInfo {
public:
    NetworkInfo() = default;
    NetworkInfo(const NetworkInfo&) = delete;
    NetworkInfo& operator=(const NetworkInfo&) = delete;

    // The port's IP address value, or its host name when that is empty, resolved. Non-zero
    // ignoreLocalhost passes over 127.0.0.1 and ::1 unless nothing else is found.
    std::wstring GetIPAddress(const wchar_t* portName, std::int32_t ignoreLocalhost);

private:
    std::int32_t ResolveHostName(const char* hostName, std::int32_t ignoreLocalhost);

    std::wstring ipv4Address;
    std::wstring ipv6Address;
};

// The first IPv4 and the first IPv6 text of a resolver's list, in its order. With
// ignoreLocalhost set, loopback entries are skipped, but a list of nothing else still yields
// "127.0.0.1" and "::1". False when no text is available.
bool KeepFirstAddresses(const std::vector<ResolvedAddress>& addresses, std::int32_t ignoreLocalhost,
                        std::wstring& ipv4Address, std::wstring& ipv6Address);

// IPv4 unless it is missing or the loopback address and an IPv6 text exists.
std::wstring ChooseAddress(const std::wstring& ipv4Address, const std::wstring& ipv6Address);

} // namespace quor
