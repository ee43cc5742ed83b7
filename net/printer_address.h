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
// is not a decimal number from 1 to 65535, unbalanced brackets, a character no host holds
// (white space, control characters, "/", "@", "?", "#", "\\"), a text in brackets that is no IPv6
// address, and a number-and-dot text that is not four decimal numbers 0-255 (see
// IsRefusedIPv4Text). A numeric host is one as the transport reads it
// (common::sockets::ParseNumericAddress): "[::ffff:127.0.0.1]" is an IPv6 address, the IPv4 one
// it maps.
bool ParsePrinterAddress(const std::wstring& text, PrinterAddress& address, std::wstring& reason);

// A host text is taken literally: one made of numbers and dots alone (decimal, or the octal and
// hex forms "010", "0x7f" that old resolvers also read) is an IPv4 address only as four decimal
// numbers from 0 to 255 without leading zeros. Anything else of that make ("1.2.3", "127.1",
// "0x7f.0.0.1", "010.0.0.1", "999.1.1.1", "1.2.3.4.5", "2130706433") is refused, never handed to
// the resolver, which would read it as some other address. No host name is made of numbers
// alone: a name's last label holds a letter.
bool IsRefusedIPv4Text(const std::wstring& host);
// The reason for such a text, for messages: "'1.2.3' is no IPv4 address (...)".
std::wstring RefusedIPv4Reason(const std::wstring& host);

// The address text to connect to for a host: a numeric IPv4 or IPv6 address as it is (as the
// transport reads it), a host name through the system's resolver with the same choice as a print
// queue's port gets (first IPv4, else first IPv6; loopback only when nothing else answers).
// Empty when the name does not resolve or cannot be handed to the resolver (a refused IPv4 text
// among them).
std::wstring ResolvePrinterHost(const std::wstring& host);

} // namespace quor
