// Address texts from outside (a registry value, a command line, a device URI, the simulator's
// options): the simulator's numeric-address parser, the library's one numeric reading
// (sockets::ParseNumericAddress, which the transport, the fleet and the host texts share), the
// printer address parser (HOST, HOST:PORT, [IPv6]:PORT), the routing's choice among resolved
// addresses, and the host name's conversion for the resolver. Checked: the two numeric parsers
// agree on what is an address (the system's inet_pton, which the simulator takes as it is, reads
// IPv4 as strictly here as the library does); a parsed record is its family's size, carries the
// port and the same address (an IPv4-mapped IPv6 one as the IPv4 address it maps); a printer
// address written out again parses to the same host and port; the chosen address is one of the
// candidates.
#include "common/socket_layer.h"
#include "common/socket_system.h"
#include "net/address_resolver.h"
#include "net/network_info.h"
#include "net/printer_address.h"
#include "sim/sim_address.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using quor::common::sockets::AddressFamily;

void Require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

std::uint16_t PortOf(const unsigned char* storage)
{
    // sin_port and sin6_port sit at the same offset, in network order.
    std::uint16_t port = 0;
    std::memcpy(&port, storage + offsetof(sockaddr_in, sin_port), sizeof port);
    return ntohs(port);
}

void ParsersAgree(const std::string& text, std::uint16_t port)
{
    tp7xx::sim::SimAddress simulator;
    const bool parsed = tp7xx::sim::ParseNumericAddress(text, port, simulator);
    quor::common::sockets::SocketAddress address;
    // Byte by byte, as a text of single-byte characters reaches the library.
    const std::wstring wide(text.begin(), text.end());
    const bool ours = quor::common::sockets::ParseNumericAddress(wide, port, address);
    // The simulator's parser stops at a zero character, which the library refuses.
    if (text.find('\0') != std::string::npos) {
        Require(!ours);
        return;
    }
    Require(parsed == ours);
    if (!ours) {
        return;
    }
    Require(PortOf(address.storage) == port);
    const bool colon = text.find(':') != std::string::npos;
    Require(simulator.family == (colon ? AF_INET6 : AF_INET));
    if (address.family == AddressFamily::IPv6) {
        Require(colon && address.length == sizeof(sockaddr_in6));
        Require(std::memcmp(simulator.storage, address.storage, sizeof(sockaddr_in6)) == 0);
        return;
    }
    Require(address.length == sizeof(sockaddr_in));
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(address.storage);
    if (colon) {
        // Mapped: the last four bytes of the IPv6 address.
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(simulator.storage);
        Require(std::memcmp(&v4->sin_addr,
                            reinterpret_cast<const unsigned char*>(&v6->sin6_addr) + 12, 4) == 0);
        return;
    }
    Require(std::memcmp(simulator.storage, address.storage, sizeof(sockaddr_in)) == 0);
}

void ChoiceIsACandidate(FuzzedDataProvider& input)
{
    std::vector<quor::ResolvedAddress> addresses;
    const std::size_t count = input.ConsumeIntegralInRange<std::size_t>(0, 6);
    for (std::size_t i = 0; i < count; ++i) {
        const auto family = input.ConsumeBool() ? quor::ResolvedAddress::Family::IPv4
                                                : quor::ResolvedAddress::Family::IPv6;
        const bool loopback = input.ConsumeBool();
        const std::string text = input.ConsumeRandomLengthString(40);
        addresses.push_back({family, loopback, std::wstring(text.begin(), text.end())});
    }
    const std::int32_t ignoreLocalhost = input.ConsumeBool() ? 1 : 0;
    std::wstring ipv4;
    std::wstring ipv6;
    const bool found = quor::KeepFirstAddresses(addresses, ignoreLocalhost, ipv4, ipv6);
    Require(found == (!ipv4.empty() || !ipv6.empty()));
    const std::wstring chosen = quor::ChooseAddress(ipv4, ipv6);
    Require(chosen == ipv4 || chosen == ipv6);
}

void PrinterAddressRoundTrips(const std::string& bytes)
{
    const std::wstring text(bytes.begin(), bytes.end());
    quor::PrinterAddress parsed;
    std::wstring reason;
    if (!quor::ParsePrinterAddress(text, parsed, reason)) {
        Require(!reason.empty());
        return;
    }
    Require(!parsed.host.empty() && parsed.port != 0);
    const bool colon = parsed.host.find(L':') != std::wstring::npos;
    const std::wstring written =
        (colon ? L"[" + parsed.host + L"]" : parsed.host) + L":" + std::to_wstring(parsed.port);
    quor::PrinterAddress again;
    Require(quor::ParsePrinterAddress(written, again, reason));
    Require(again.host == parsed.host && again.port == parsed.port);
}

void HostNameConverts(FuzzedDataProvider& input)
{
    std::wstring name;
    const std::size_t length = input.ConsumeIntegralInRange<std::size_t>(0, 64);
    for (std::size_t i = 0; i < length && input.remaining_bytes() >= 4; ++i) {
        // Any wide character, also surrogates and values beyond Unicode.
        name.push_back(static_cast<wchar_t>(input.ConsumeIntegral<std::uint32_t>()));
    }
    std::string narrow;
    const bool converted = quor::NarrowHostName(name, narrow);
    // Never the empty text (the local machine), and nothing when the conversion failed.
    Require(converted ? !narrow.empty() && narrow.size() <= name.size() * 4 : narrow.empty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const std::uint16_t port = input.ConsumeIntegral<std::uint16_t>();
    switch (input.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
        ParsersAgree(input.ConsumeRemainingBytesAsString(), port);
        break;
    case 3:
        PrinterAddressRoundTrips(input.ConsumeRemainingBytesAsString());
        break;
    case 1:
        ChoiceIsACandidate(input);
        break;
    default:
        HostNameConverts(input);
        break;
    }
    return 0;
}
