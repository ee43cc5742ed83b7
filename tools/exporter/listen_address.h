#pragma once
// Where the exporter listens: --listen HOST:PORT. Loopback on the exporter's own port unless the
// administrator says otherwise: a printer's state is not for everyone on the network.
#include <cstdint>
#include <string>

namespace tp7xx::exporter {

// Free in Prometheus' list of exporters' default ports, as 9100 (the printers' own) is not.
constexpr std::uint16_t DefaultPort = 9707;

struct ListenAddress {
    std::string host = "127.0.0.1"; // numeric IPv4, IPv6 without brackets, or a host name
    std::uint16_t port = DefaultPort;

    // "127.0.0.1:9707", "[::1]:9707".
    std::string Text() const;
};

// HOST:PORT, [IPv6]:PORT, or :PORT for every address; port 0 lets the system pick one. Raises
// UsageError with the reason for anything else.
ListenAddress ParseListenAddress(const std::string& text);

} // namespace tp7xx::exporter
