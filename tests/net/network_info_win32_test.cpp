#include "net/address_resolver.h"
#include "net/network_info.h"
#include "fakes/port_key_win32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using tp7xx::test::PortKey;

struct PortCase {
    const char* name;
    std::wstring ipAddress;
    std::wstring hostName;
    std::wstring expected;
};

// "localhost" resolves to loopback addresses only; whether the hosts file lists ::1 or not,
// the result is "::1" (from the list, or from the fallback to both loopback addresses).
TEST(NetworkInfoPortTest, AddressOfAPortFromItsRegistryValues)
{
    const std::vector<PortCase> cases = {
        {"dotted address", L"127.0.0.73", L"ignored.invalid", L"127.0.0.73"},
        {"address wins over host name", L"127.0.0.74", L"localhost", L"127.0.0.74"},
        {"empty address, numeric host name", L"", L"127.0.0.75", L"127.0.0.75"},
        {"empty address, IPv6 host name", L"", L"::1", L"::1"},
        {"localhost", L"", L"localhost", L"::1"},
        {"IPv4 loopback address", L"127.0.0.1", L"", L"::1"},
        {"unresolvable", L"", L"no-such-host.invalid", L""},
        {"neither value", L"", L"", L""},
    };
    for (const PortCase& c : cases) {
        PortKey key(L"tp7xx_net_port");
        ASSERT_TRUE(key.Created()) << c.name;
        key.Set(L"IPAddress", c.ipAddress);
        key.Set(L"HostName", c.hostName);
        quor::NetworkInfo info;
        EXPECT_EQ(c.expected, info.GetIPAddress(L"tp7xx_net_port", 1)) << c.name;
    }
}

TEST(NetworkInfoPortTest, LocalhostKeptGivesTheIPv6LoopbackToo)
{
    PortKey key(L"tp7xx_net_port_kept");
    key.Set(L"HostName", L"localhost");
    // What "localhost" gives depends on the machine's hosts file (Wine reads the system's):
    // 127.0.0.1 alone, or ::1 beside it. With loopback kept, the IPv6 text wins when there is one.
    std::vector<quor::ResolvedAddress> resolved;
    ASSERT_TRUE(quor::ResolveAddresses("localhost", resolved));
    const bool hasIPv6 = std::any_of(resolved.begin(), resolved.end(), [](const auto& address) {
        return address.family == quor::ResolvedAddress::Family::IPv6;
    });
    quor::NetworkInfo info;
    EXPECT_EQ(hasIPv6 ? L"::1" : L"127.0.0.1", info.GetIPAddress(L"tp7xx_net_port_kept", 0));
}

TEST(NetworkInfoPortTest, PortWithoutKeyGivesTheEmptyAddress)
{
    quor::NetworkInfo info;
    EXPECT_EQ(L"", info.GetIPAddress(L"USB001", 1));
}

} // namespace
