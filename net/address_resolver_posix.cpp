/*
 * Formats socket addresses and converts host names where wchar_t holds whole code points and the
 * resolver takes UTF-8. Neither function throws for bad input: the one answers with an empty text,
 * the other with false.
 */
#include "net/address_resolver.h"

#include "common/unicode.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace quor {
namespace {

std::wstring Widen(const char* text) { return common::Utf8ToWide(text, std::strlen(text)); }

} // namespace

// The length is not needed, as the family tells which structure is behind the pointer. A family
// other than AF_INET is taken as IPv6.
std::wstring AddressText(const void* socketAddress, std::size_t /*length*/)
{
    const auto* address = static_cast<const sockaddr*>(socketAddress);
    char text[INET6_ADDRSTRLEN] = {};
    if (address->sa_family == AF_INET) {
        const auto* v4 = static_cast<const sockaddr_in*>(socketAddress);
        return inet_ntop(AF_INET, &v4->sin_addr, text, sizeof(text)) != nullptr ? Widen(text)
                                                                                : std::wstring();
    }
    const auto* v6 = static_cast<const sockaddr_in6*>(socketAddress);
    if (inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof(text)) == nullptr) {
        return std::wstring();
    }
    std::wstring result = Widen(text);
    // inet_ntop leaves the scope out, so it is added as a number: fe80::1 with scope 2 becomes
    // "fe80::1%2". Zero means no scope.
    if (v6->sin6_scope_id != 0) {
        result += L"%" + std::to_wstring(v6->sin6_scope_id);
    }
    return result;
}

bool NarrowHostName(const std::wstring& hostName, std::string& narrow)
{
    narrow.clear();
    if (hostName.empty()) {
        return false;
    }
    // A code point UTF-8 cannot carry would reach the resolver as U+FFFD: another name.
    for (const wchar_t c : hostName) {
        // wchar_t holds a code point here, not a signed char.
        const auto code = static_cast<std::uint32_t>(c); // NOLINT(bugprone-signed-char-misuse)
        // Surrogates and values past the last code point are refused: 0xDFFF fails, 0xE000 passes.
        if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
            return false;
        }
    }
    narrow = common::WideToUtf8(hostName);
    return true;
}

} // namespace quor
