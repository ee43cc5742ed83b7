/*
 * Leads from a port name to one address text: the port's stored text is checked, narrowed and
 * resolved, then cut down to the first IPv4 and first IPv6 text, and one of these is chosen. The
 * two members carry the texts from ResolveHostName to ChooseAddress and are overwritten by each
 * resolution, so one object must not serve two threads at once.
 */
#include "net/network_info.h"

#include "net/printer_address.h"
#include "net/printer_port.h"

namespace quor {
namespace {

// ChooseAddress compares this with the system's formatted text, so it must keep exactly this
// spelling.
constexpr wchar_t IPv4Loopback[] = L"127.0.0.1";
constexpr wchar_t IPv6Loopback[] = L"::1";

// The registry's IP address value, or the host name when there is no address.
std::wstring PortAddressText(const wchar_t* portName)
{
    const PrinterPort port(portName);
    wchar_t text[PrinterPort::BufferLength] = {};
    // Both reads share one buffer, and the host name is read only when the address read returned
    // 0.
    if (port.GetIPAddress(text) == 0 && port.GetHostName(text) == 0) {
        return std::wstring();
    }
    return text;
}

// An entry the system could not format has an empty text and takes no place: the next one of its
// family can still be kept.
void KeepFirst(std::wstring& kept, const std::wstring& text)
{
    if (kept.empty()) {
        kept = text;
    }
}

} // namespace

std::wstring NetworkInfo::GetIPAddress(const wchar_t* portName, std::int32_t ignoreLocalhost)
{
    if (portName == nullptr) {
        return std::wstring();
    }
    const std::wstring address = PortAddressText(portName);
    // The resolver would read "1.2.3" as 1.2.0.3: a port's address is taken literally too.
    if (address.empty() || IsRefusedIPv4Text(address)) {
        return std::wstring();
    }
    std::string hostName;
    if (!NarrowHostName(address, hostName)) {
        return std::wstring();
    }
    if (ResolveHostName(hostName.c_str(), ignoreLocalhost) == 0) {
        return std::wstring();
    }
    return ChooseAddress(ipv4Address, ipv6Address);
}

std::int32_t NetworkInfo::ResolveHostName(const char* hostName, std::int32_t ignoreLocalhost)
{
    ipv4Address.clear();
    ipv6Address.clear();
    if (hostName == nullptr) {
        return 0;
    }
    std::vector<ResolvedAddress> addresses;
    if (!ResolveAddresses(hostName, addresses)) {
        return 0;
    }
    return KeepFirstAddresses(addresses, ignoreLocalhost, ipv4Address, ipv6Address) ? 1 : 0;
}

bool KeepFirstAddresses(const std::vector<ResolvedAddress>& addresses, std::int32_t ignoreLocalhost,
                        std::wstring& ipv4Address, std::wstring& ipv6Address)
{
    ipv4Address.clear();
    ipv6Address.clear();
    bool sawLoopback = false;
    for (const ResolvedAddress& address : addresses) {
        // Noted before the skip below, so that a list of loopback entries alone can be told from
        // one with no usable text.
        sawLoopback = sawLoopback || address.isLoopback;
        if (address.isLoopback && ignoreLocalhost != 0) {
            continue;
        }
        KeepFirst(address.family == ResolvedAddress::Family::IPv4 ? ipv4Address : ipv6Address,
                  address.text);
    }
    if (!ipv4Address.empty() || !ipv6Address.empty()) {
        return true;
    }
    if (!sawLoopback) {
        return false;
    }
    // Only the local machine answers to the name: it is reachable, on either loopback address.
    ipv4Address = IPv4Loopback;
    ipv6Address = IPv6Loopback;
    return true;
}

std::wstring ChooseAddress(const std::wstring& ipv4Address, const std::wstring& ipv6Address)
{
    if ((ipv4Address.empty() || ipv4Address == IPv4Loopback) && !ipv6Address.empty()) {
        return ipv6Address;
    }
    return ipv4Address;
}

} // namespace quor
