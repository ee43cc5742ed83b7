/*
 * Checks how a printer's address is picked from what a name resolves to. ResolveAddresses lists
 * the addresses and marks loopback ones, KeepFirstAddresses reduces the list to one IPv4 and one
 * IPv6 text, and ChooseAddress takes one of the two. The table runs the last two steps on made-up
 * lists, without a resolver; the final test asks the system's resolver.
 */
#include "net/network_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using quor::ChooseAddress;
using quor::KeepFirstAddresses;
using quor::ResolvedAddress;
using Family = ResolvedAddress::Family;

ResolvedAddress V4(const wchar_t* text, bool loopback = false)
{
    return {Family::IPv4, loopback, text};
}
ResolvedAddress V6(const wchar_t* text, bool loopback = false)
{
    return {Family::IPv6, loopback, text};
}

struct KeepCase {
    const char* name;
    std::vector<ResolvedAddress> list;
    std::int32_t ignoreLocalhost;
    bool found;
    std::wstring ipv4;
    std::wstring ipv6;
    std::wstring chosen;
};

TEST(NetworkInfoTest, KeepsTheFirstAddressOfEachFamilyAndChoosesAmongThem)
{
    // In the expected choices IPv4 goes before IPv6, except that the loopback pair gives ::1. An
    // empty text stands for an address that could not be formatted and is skipped; if no usable
    // entry is left, found is false.
    const std::vector<KeepCase> cases = {
        {"one of each",
         {V6(L"fd00::5"), V4(L"192.0.2.5")},
         1,
         true,
         L"192.0.2.5",
         L"fd00::5",
         L"192.0.2.5"},
        {"first wins",
         {V4(L"192.0.2.1"), V4(L"192.0.2.2"), V6(L"fd00::1"), V6(L"fd00::2")},
         1,
         true,
         L"192.0.2.1",
         L"fd00::1",
         L"192.0.2.1"},
        {"IPv6 only", {V6(L"fd00::7"), V6(L"fd00::8")}, 1, true, L"", L"fd00::7", L"fd00::7"},
        {"loopback before routable",
         {V4(L"127.0.0.1", true), V4(L"192.0.2.9")},
         1,
         true,
         L"192.0.2.9",
         L"",
         L"192.0.2.9"},
        {"loopback after routable",
         {V4(L"192.0.2.9"), V4(L"127.0.0.1", true)},
         1,
         true,
         L"192.0.2.9",
         L"",
         L"192.0.2.9"},
        {"only loopback, ignored",
         {V4(L"127.0.0.1", true), V6(L"::1", true)},
         1,
         true,
         L"127.0.0.1",
         L"::1",
         L"::1"},
        {"only IPv4 loopback, ignored",
         {V4(L"127.0.0.1", true)},
         1,
         true,
         L"127.0.0.1",
         L"::1",
         L"::1"},
        {"only loopback, kept",
         {V4(L"127.0.0.1", true), V6(L"::1", true)},
         0,
         true,
         L"127.0.0.1",
         L"::1",
         L"::1"},
        {"IPv4 loopback kept without IPv6",
         {V4(L"127.0.0.1", true)},
         0,
         true,
         L"127.0.0.1",
         L"",
         L"127.0.0.1"},
        {"other loopback-range address is ordinary",
         {V4(L"127.0.0.70")},
         1,
         true,
         L"127.0.0.70",
         L"",
         L"127.0.0.70"},
        {"unformattable entry gives way to the next",
         {V4(L""), V4(L"192.0.2.3")},
         1,
         true,
         L"192.0.2.3",
         L"",
         L"192.0.2.3"},
        {"nothing formattable", {V4(L""), V6(L"")}, 1, false, L"", L"", L""},
        {"empty list", {}, 1, false, L"", L"", L""},
    };
    for (const KeepCase& c : cases) {
        // Old contents must not survive: where nothing is found, both strings are expected to be
        // empty.
        std::wstring ipv4 = L"stale";
        std::wstring ipv6 = L"stale";
        EXPECT_EQ(c.found, KeepFirstAddresses(c.list, c.ignoreLocalhost, ipv4, ipv6)) << c.name;
        EXPECT_EQ(c.ipv4, ipv4) << c.name;
        EXPECT_EQ(c.ipv6, ipv6) << c.name;
        EXPECT_EQ(c.chosen, ChooseAddress(ipv4, ipv6)) << c.name;
    }
}

TEST(NetworkInfoTest, NullPortNameGivesTheEmptyAddress)
{
    quor::NetworkInfo info;
    EXPECT_EQ(L"", info.GetIPAddress(nullptr, 1));
    EXPECT_EQ(L"", info.GetIPAddress(L"tp7xx_no_such_port", 1));
}

TEST(NetworkInfoTest, ResolverGivesTheSystemsTextsAndMarksOnlyTheExactLoopbackAddresses)
{
    std::vector<ResolvedAddress> addresses;

    ASSERT_TRUE(quor::ResolveAddresses("127.0.0.70", addresses));
    // The same vector serves every call, so a size of 1 here and after the next call shows that
    // results replace the old ones and are not appended.
    ASSERT_EQ(1u, addresses.size());
    EXPECT_EQ(Family::IPv4, addresses[0].family);
    EXPECT_FALSE(addresses[0].isLoopback);
    EXPECT_EQ(L"127.0.0.70", addresses[0].text);

    ASSERT_TRUE(quor::ResolveAddresses("::1", addresses));
    ASSERT_EQ(1u, addresses.size());
    EXPECT_EQ(Family::IPv6, addresses[0].family);
    EXPECT_TRUE(addresses[0].isLoopback);
    EXPECT_EQ(L"::1", addresses[0].text);

    ASSERT_TRUE(quor::ResolveAddresses("localhost", addresses));
    // The hosts file decides whether ::1 is listed too and in what order, so the test asks only
    // that the IPv4 loopback is among the results.
    bool sawIPv4Loopback = false;
    for (const auto& address : addresses) {
        sawIPv4Loopback = sawIPv4Loopback || (address.isLoopback && address.text == L"127.0.0.1");
    }
    EXPECT_TRUE(sawIPv4Loopback);

    // The .invalid domain is reserved and never resolves. The vector still holds the localhost
    // entries at this point, so finding it empty shows that a failure clears it.
    EXPECT_FALSE(quor::ResolveAddresses("no-such-host.invalid", addresses));
    EXPECT_TRUE(addresses.empty());
}

} // namespace
