#pragma once
// The system's name resolution, reduced to what the routing needs: each address the resolver
// returns, in its order, as the text the TCP transport parses. Kept apart from the choice among
// the addresses so that the choice can be checked against any list, not only the ones this
// machine's resolver happens to give.
#include <cstddef>
#include <string>
#include <vector>

namespace quor {

struct ResolvedAddress {
    enum class Family { IPv4, IPv6 };

    Family family;
    // 127.0.0.1 or ::1 exactly; the rest of 127.0.0.0/8 counts as an ordinary address.
    bool isLoopback;
    // Dotted decimal or the colon form (with "%scope" for a scoped address); empty when the
    // system could not format the address.
    std::wstring text;
};

// Resolves a host name or numeric address text (any family, stream sockets over TCP), starting
// and cleaning up the socket library around the call. Entries of other families are left out.
// False when the socket library does not start or the name does not resolve.
bool ResolveAddresses(const char* hostName, std::vector<ResolvedAddress>& addresses);

// The system's text for an IPv4 or IPv6 socket address without its port, as Windows formats it
// (WSAAddressToStringW): dotted decimal, the colon form, "%scope" after a scoped IPv6 address.
// Empty when the system cannot format it.
std::wstring AddressText(const void* socketAddress, std::size_t length);

// A registry text as the resolver takes it: the thread's ANSI code page on Windows, UTF-8
// elsewhere. False, with `narrow` empty, for an empty text and for one the code page cannot
// carry: the resolver must never see a text that names something else (a host name whose
// characters became "?"), nor the empty text, which resolves to the local machine.
bool NarrowHostName(const std::wstring& hostName, std::string& narrow);

} // namespace quor
