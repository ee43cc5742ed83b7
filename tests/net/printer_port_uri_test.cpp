// Device URIs as administrators write them: what names a printer, and everything that must not.
#include "net/printer_port_uri.h"

#include "common/unicode.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using quor::SocketPrinterHost;
using quor::UsbSerialNumber;

std::string Narrow(const std::wstring& text) { return quor::common::WideToUtf8(text); }

struct HostCase {
    std::wstring uri;
    std::wstring host; // empty: the URI names no network printer
};

TEST(PrinterPortUriTest, SocketUrisNameTheHostOnPort9100Only)
{
    const std::vector<HostCase> cases = {
        {L"socket://127.0.0.5", L"127.0.0.5"},
        {L"socket://127.0.0.5:9100", L"127.0.0.5"},
        {L"SOCKET://127.0.0.5:9100", L"127.0.0.5"},
        {L"socket://printer.example:9100/", L"printer.example"},
        {L"socket://printer.example?waiteof=false&contimeout=30", L"printer.example"},
        {L"socket://printer.example:9100/queue#fragment", L"printer.example"},
        {L"socket://[::1]", L"::1"},
        {L"socket://[fd00::5]:9100", L"fd00::5"},
        {L"socket://admin:secret@127.0.0.5:9100", L"127.0.0.5"},
        {L"socket://a@b@127.0.0.5", L"127.0.0.5"},
        {L"socket://%31%32%37.0.0.5", L"127.0.0.5"},
        {L"socket://%5B::1%5D:9100", L"::1"},
        {L"socket://dru%C3%A7k.example", L"dru\u00e7k.example"},
        {L"socket://127.0.0.5:09100", L"127.0.0.5"},
        // Other ports: the printers answer on 9100 alone.
        {L"socket://127.0.0.5:9101", L""},
        {L"socket://127.0.0.5:0", L""},
        {L"socket://127.0.0.5:", L""},
        {L"socket://[::1]:631", L""},
        // Other schemes and forms.
        {L"ipp://127.0.0.5:9100/ipp/print", L""},
        {L"lpd://127.0.0.5/queue", L""},
        {L"usb://QUOR/TagPress%20720?serial=A1", L""},
        {L"socket:127.0.0.5", L""},
        {L"socket:/127.0.0.5", L""},
        {L"sock et://127.0.0.5", L""},
        {L"://127.0.0.5", L""},
        {L"127.0.0.5:9100", L""},
        {L"", L""},
        // No host, or a host no host has.
        {L"socket://", L""},
        {L"socket:///path", L""},
        {L"socket://:9100", L""},
        {L"socket://user@", L""},
        {L"socket://fd00::5", L""},
        {L"socket://[::1", L""},
        {L"socket://[printer]:9100", L""},
        {L"socket://a%20b", L""},
        {L"socket://a%2Fb", L""},
        {L"socket://a%00b", L""},
        {L"socket://host%", L""},
        {L"socket://host%4", L""},
        {L"socket://host%zz", L""},
        {L"socket://%FF%FE", L""},
        {L"socket://127.0.0.5%3A9101", L""},
    };
    for (const HostCase& c : cases) {
        SCOPED_TRACE(Narrow(c.uri));
        EXPECT_EQ(Narrow(c.host), Narrow(SocketPrinterHost(c.uri)));
    }
}

struct SerialCase {
    std::wstring uri;
    std::optional<std::wstring> serial;
};

TEST(PrinterPortUriTest, UsbUrisCarryTheirSerialNumberInTheQuery)
{
    const std::vector<SerialCase> cases = {
        {L"usb://QUOR/TagPress%20720?serial=TP720A0001", L"TP720A0001"},
        {L"USB://QUOR/TagPress%20720?serial=TP720A0001", L"TP720A0001"},
        {L"usb://QUOR/TagPress%20720?interface=0&serial=A%2FB%20C&serial=second", L"A/B C"},
        {L"usb://QUOR/TagPress%20720?serial=A1#fragment", L"A1"},
        {L"usb://QUOR/TagPress%20720?serial=", L""},
        {L"usb://QUOR/TagPress%20720?serial=A+B", L"A+B"},
        {L"usb://QUOR/TagPress%20720", std::nullopt},
        {L"usb://QUOR/TagPress%20720?interface=0", std::nullopt},
        {L"usb://QUOR/TagPress%20720?xserial=A1", std::nullopt},
        {L"usb://QUOR/TagPress%20720?serial=A%ZZ", std::nullopt},
        {L"usb://QUOR/TagPress%20720#?serial=A1", std::nullopt},
        {L"socket://127.0.0.5?serial=A1", std::nullopt},
        {L"serial=A1", std::nullopt},
    };
    for (const SerialCase& c : cases) {
        SCOPED_TRACE(Narrow(c.uri));
        EXPECT_EQ(c.serial, UsbSerialNumber(c.uri));
    }
}

TEST(PrinterPortUriTest, SchemesAreComparedInLowerCase)
{
    EXPECT_EQ(L"usb", quor::DeviceUriScheme(L"usb://QUOR/TagPress%20720?serial=A1"));
    EXPECT_EQ(L"usb", quor::DeviceUriScheme(L"UsB://x"));
    EXPECT_EQ(L"socket", quor::DeviceUriScheme(L"socket://127.0.0.5"));
    EXPECT_EQ(L"x-a.b+c1", quor::DeviceUriScheme(L"x-A.b+c1:rest"));
    EXPECT_EQ(L"", quor::DeviceUriScheme(L"USB001"));
    EXPECT_EQ(L"", quor::DeviceUriScheme(L"1usb://x"));
    EXPECT_EQ(L"", quor::DeviceUriScheme(L"u b://x"));
    EXPECT_EQ(L"", quor::DeviceUriScheme(L":x"));
}

TEST(PrinterPortUriTest, TextThatCannotBeDecodedWhollyIsRefused)
{
    std::wstring decoded = L"left over";
    EXPECT_TRUE(quor::PercentDecode(L"a%20b%c3%a7", decoded));
    EXPECT_EQ(L"a b\u00e7", decoded);
    for (const std::wstring& text :
         {std::wstring(L"%"), std::wstring(L"%2"), std::wstring(L"%g0"), std::wstring(L"%C3"),
          std::wstring(L"%00"), std::wstring(1, wchar_t(0xD800))}) {
        SCOPED_TRACE(Narrow(text));
        decoded = L"left over";
        EXPECT_FALSE(quor::PercentDecode(text, decoded));
        EXPECT_EQ(L"", decoded);
    }
}

} // namespace
