#include "net/address_resolver.h"
#include "net/printer_address.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using quor::ParsePrinterAddress;
using quor::PrinterAddress;

struct ParseCase {
    std::wstring text;
    bool valid;
    std::wstring host;
    std::uint16_t port;
};

TEST(PrinterAddressTest, ParsesHostsAddressesAndPortsAndRefusesTheRest)
{
    const std::vector<ParseCase> cases = {
        {L"127.0.0.5", true, L"127.0.0.5", 9100},
        {L"127.0.0.5:9101", true, L"127.0.0.5", 9101},
        {L"printer.example", true, L"printer.example", 9100},
        {L"printer.example:65535", true, L"printer.example", 65535},
        {L"[::1]", true, L"::1", 9100},
        {L"[::1]:9200", true, L"::1", 9200},
        {L"fd00::5", true, L"fd00::5", 9100},
        {L"", false, L"", 0},
        {L":9100", false, L"", 0},
        {L"host:", false, L"", 0},
        {L"host:0", false, L"", 0},
        {L"host:65536", false, L"", 0},
        {L"host:99999999999", false, L"", 0},
        {L"host:-1", false, L"", 0},
        {L"host:0x10", false, L"", 0},
        {L"[::1", false, L"", 0},
        {L"[::1]9100", false, L"", 0},
        {L"[printer]:9100", false, L"", 0},
        {L"fd00::zz", false, L"", 0},
        {L"a b", false, L"", 0},
        {L"user@host", false, L"", 0},
        {L"host/path", false, L"", 0},
        {L"back\\slash", false, L"", 0},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        PrinterAddress address;
        std::wstring reason;
        EXPECT_EQ(ParsePrinterAddress(c.text, address, reason), c.valid);
        if (c.valid) {
            EXPECT_EQ(address.host, c.host);
            EXPECT_EQ(address.port, c.port);
            EXPECT_TRUE(reason.empty());
        } else {
            EXPECT_FALSE(reason.empty());
        }
    }
}

TEST(PrinterAddressTest, NumericAddressesStayAsTheyAreAndNamesResolve)
{
    EXPECT_EQ(quor::ResolvePrinterHost(L"127.0.0.1"), L"127.0.0.1");
    EXPECT_EQ(quor::ResolvePrinterHost(L"127.0.0.77"), L"127.0.0.77");
    EXPECT_EQ(quor::ResolvePrinterHost(L"::1"), L"::1");
    const std::wstring local = quor::ResolvePrinterHost(L"localhost");
    EXPECT_TRUE(local == L"127.0.0.1" || local == L"::1")
        << std::string(local.begin(), local.end());
    EXPECT_EQ(quor::ResolvePrinterHost(L"no-such-printer.invalid"), L"");
    EXPECT_EQ(quor::ResolvePrinterHost(L""), L"");
}

// The empty text resolves to the local machine; it must never reach the resolver.
TEST(PrinterAddressTest, AnEmptyHostNameIsNeverHandedToTheResolver)
{
    std::string narrow = "left over";
    EXPECT_FALSE(quor::NarrowHostName(L"", narrow));
    EXPECT_TRUE(narrow.empty());
}

} // namespace
