/*
 * Turns the --listen text into a host and a port, and back into text for messages. Parsing cuts at
 * the last colon, strips IPv6 brackets, fills in the wildcard host, and checks the host's
 * characters before it reads the port. Each refusal throws, so a later step can rely on the
 * earlier ones.
 */
#include "tools/exporter/listen_address.h"

#include "tools/shared/cli_errors.h"
#include "tools/shared/input_files.h"

namespace tp7xx::exporter {
namespace {

[[noreturn]] void Refuse(const std::string& text, const std::string& why)
{
    throw cli::UsageError("--listen '" + text + "': " + why +
                          " (give HOST:PORT, [IPv6]:PORT or :PORT)");
}

bool IsHostCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == ':' || c == '_';
}

} // namespace

std::string ListenAddress::Text() const
{
    // Only an IPv6 host holds a colon, and it is stored without brackets, so they are put back
    // here.
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

ListenAddress ParseListenAddress(const std::string& text)
{
    // The last colon, since IPv6 has its own: [::1]:9707 splits into [::1] and 9707, while a bare
    // ::1 leaves ":" as the host and is refused below.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos) {
        Refuse(text, "no port");
    }
    ListenAddress address;
    address.host = text.substr(0, colon);
    if (address.host.size() >= 2 && address.host.front() == '[' && address.host.back() == ']') {
        address.host = address.host.substr(1, address.host.size() - 2);
        if (address.host.find(':') == std::string::npos) {
            Refuse(text, "brackets hold an IPv6 address");
        }
    } else if (address.host.find(':') != std::string::npos) {
        Refuse(text, "an IPv6 address is written in brackets");
    }
    if (address.host.empty() && colon == 0) {
        address.host = "0.0.0.0";
    }
    for (const char c : address.host) {
        if (!IsHostCharacter(c)) {
            Refuse(text, "the host holds a character no host name or address has");
        }
    }
    if (address.host.empty()) {
        Refuse(text, "no host");
    }
    address.port = static_cast<std::uint16_t>(
        cli::ParseNumber(text.substr(colon + 1), "the --listen port", 0, 65535));
    return address;
}

} // namespace tp7xx::exporter
