#pragma once
// A network printer's address as people and device URIs write it: a host name, a dotted IPv4
// address or a bracketed IPv6 address, with an optional ":PORT". The tool, the C API and the
// device-URI reader all take this one form, so a text that works in one works in all.
#include <cstdint>
#include <string>

namespace quor {

constexpr std::uint16_t DefaultPrinterPort = 9100;

struct PrinterAddress {
    std::wstring host; // without brackets
    std::uint16_t port = DefaultPrinterPort;
};

// Parses "HOST", "HOST:PORT", "[IPv6]", "[IPv6]:PORT", and an IPv6 address without brackets
// (which then has no port). False, with the reason in `reason`, for an empty host, a port that
// is not a decimal number from 1 to 65535, unbalanced brackets, or a character no host holds
// (white space, control characters, "/", "@", "?", "#", "\").
bool ParsePrinterAddress(const std::wstring& text, PrinterAddress& address, std::wstring& reason);

// The address text to connect to for a host: a numeric IPv4 or IPv6 address as it is, a host
// name through the system's resolver with the same choice as a print queue's port gets (first
// IPv4, else first IPv6; loopback only when nothing else answers). Empty when the name does not
// resolve or cannot be handed to the resolver.
std::wstring ResolvePrinterHost(const std::wstring& host);

} // namespace quor
