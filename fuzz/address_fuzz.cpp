// Address texts from outside (a registry value, a command line, a device URI, the simulator's
// options): the simulator's numeric-address parser, the socket layer's MakeAddress, the printer
// address parser (HOST, HOST:PORT, [IPv6]:PORT), the routing's choice among resolved addresses,
// and the host name's conversion for the resolver. Checked: the two numeric parsers agree on
// what is an address of which family; a parsed record is the family's size and carries the
// port; a printer address written out again parses to the same host and port; the chosen
// address is one of the candidates.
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
    quor::common::sockets::SocketAddress v4;
    quor::common::sockets::SocketAddress v6;
    const bool isV4 =
        quor::common::sockets::MakeAddress(AddressFamily::IPv4, text.c_str(), port, v4);
    const bool isV6 =
        quor::common::sockets::MakeAddress(AddressFamily::IPv6, text.c_str(), port, v6);
    Require(!(isV4 && isV6));
    // The simulator's parser takes the whole text; the socket layer stops at a zero character,
    // which the transport refuses before it calls MakeAddress.
    if (text.find('\0') != std::string::npos) {
        return;
    }
    Require(parsed == (isV4 || isV6));
    if (isV4) {
        Require(simulator.family == AF_INET && v4.length == sizeof(sockaddr_in));
        Require(std::memcmp(simulator.storage, v4.storage, sizeof(sockaddr_in)) == 0);
        Require(PortOf(v4.storage) == port);
    }
    if (isV6) {
        Require(simulator.family == AF_INET6 && v6.length == sizeof(sockaddr_in6));
        Require(PortOf(v6.storage) == port);
    }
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
