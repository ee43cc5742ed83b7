#include "common/socket_layer.h"

#include "common/socket_system.h"

#include <cstring>

namespace quor::common::sockets {
namespace {

// A numeric address is short and plain ASCII.
constexpr std::size_t LongestText = 63;

// "0" to "255" without a leading zero, each of four parts: the only IPv4 text there is. The
// shorthand, octal and hex forms ("127.1", "010.0.0.1", "0x7f.0.0.1") that some parsers also
// read would name another address than the one people see.
bool IsDottedDecimal(const char* text)
{
    int parts = 0;
    const char* part = text;
    for (;;) {
        std::size_t digits = 0;
        unsigned value = 0;
        while (part[digits] >= '0' && part[digits] <= '9') {
            value = value * 10 + static_cast<unsigned>(part[digits] - '0');
            if (++digits > 3) {
                return false;
            }
        }
        if (digits == 0 || value > 255 || (digits > 1 && part[0] == '0')) {
            return false;
        }
        ++parts;
        if (part[digits] == '\0') {
            return parts == 4;
        }
        if (part[digits] != '.' || parts == 4) {
            return false;
        }
        part += digits + 1;
    }
}

void Store(SocketAddress& address, AddressFamily family, const void* record, std::size_t size)
{
    std::memcpy(address.storage, record, size);
    address.length = static_cast<int>(size);
    address.family = family;
}

bool ParseIPv4(const char* text, std::uint16_t port, SocketAddress& address)
{
    sockaddr_in record{};
    record.sin_family = AF_INET;
    record.sin_port = htons(port);
    if (!IsDottedDecimal(text) || inet_pton(AF_INET, text, &record.sin_addr) != 1) {
        return false;
    }
    Store(address, AddressFamily::IPv4, &record, sizeof record);
    return true;
}

bool ParseIPv6(const char* text, std::uint16_t port, SocketAddress& address)
{
    sockaddr_in6 record{};
    record.sin6_family = AF_INET6;
    record.sin6_port = htons(port);
    if (inet_pton(AF_INET6, text, &record.sin6_addr) != 1) {
        return false;
    }
    static const unsigned char mappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    const auto* bytes = reinterpret_cast<const unsigned char*>(&record.sin6_addr);
    if (std::memcmp(bytes, mappedPrefix, sizeof mappedPrefix) == 0) {
        // An IPv4 address written as IPv6 is dialled over IPv4: an IPv6 socket reaches it only
        // where the system lets one speak both (not by default on Windows).
        sockaddr_in mapped{};
        mapped.sin_family = AF_INET;
        mapped.sin_port = record.sin6_port;
        std::memcpy(&mapped.sin_addr, bytes + sizeof mappedPrefix, 4);
        Store(address, AddressFamily::IPv4, &mapped, sizeof mapped);
        return true;
    }
    Store(address, AddressFamily::IPv6, &record, sizeof record);
    return true;
}

} // namespace

bool ParseNumericAddress(const std::wstring& text, std::uint16_t port, SocketAddress& address)
{
    static_assert(sizeof(address.storage) >= sizeof(sockaddr_storage), "address record too small");
    address = SocketAddress{};
    // Anything else is no address, and is rejected here rather than converted (a zero character,
    // for one, would cut the text short and name another printer). Parsed from the stack: a
    // status call stays off the heap.
    char narrow[LongestText + 1];
    if (text.size() > LongestText) {
        return false;
    }
    bool colon = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] <= L' ' || text[i] > L'~') {
            return false;
        }
        narrow[i] = static_cast<char>(text[i]);
        colon = colon || text[i] == L':';
    }
    narrow[text.size()] = '\0';
    return colon ? ParseIPv6(narrow, port, address) : ParseIPv4(narrow, port, address);
}

} // namespace quor::common::sockets
