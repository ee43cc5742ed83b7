// A CUPS queue's port is its device URI: a socket:// URI's host is the printer's address or
// host name, and a queue's address goes through the same resolution and choice as on Windows.
#include "net/network_info.h"
#include "net/printer_port.h"

#include "common/unicode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using quor::PrinterPort;

struct PortCase {
    std::wstring uri;
    std::wstring ipAddress;
    std::wstring hostName;
};

TEST(PrinterPortLinuxTest, TheHostOfASocketUriIsItsAddressOrItsHostName)
{
    const std::vector<PortCase> cases = {
        {L"socket://127.0.0.70:9100", L"127.0.0.70", L""},
        {L"socket://[fd00::70]", L"fd00::70", L""},
        {L"socket://printer-70.example", L"", L"printer-70.example"},
        {L"socket://localhost:9100/?waiteof=false", L"", L"localhost"},
        {L"socket://127.0.0.70:9101", L"", L""},
        {L"usb://QUOR/TagPress%20720?serial=A1", L"", L""},
        {L"USB001", L"", L""},
        {L"", L"", L""},
    };
    for (const PortCase& c : cases) {
        SCOPED_TRACE(quor::common::WideToUtf8(c.uri));
        const PrinterPort port(c.uri.c_str());
        wchar_t ip[PrinterPort::BufferLength] = {L'x', 0};
        wchar_t host[PrinterPort::BufferLength] = {L'x', 0};
        EXPECT_EQ(static_cast<std::int32_t>(c.ipAddress.size()), port.GetIPAddress(ip));
        EXPECT_EQ(static_cast<std::int32_t>(c.hostName.size()), port.GetHostName(host));
        if (!c.ipAddress.empty()) {
            EXPECT_EQ(c.ipAddress, ip);
        }
        if (!c.hostName.empty()) {
            EXPECT_EQ(c.hostName, host);
        }
    }
}

TEST(PrinterPortLinuxTest, AHostThatDoesNotFitTheBufferIsNoneRatherThanCut)
{
    for (const std::size_t length : {PrinterPort::BufferLength - 1, PrinterPort::BufferLength}) {
        const std::wstring host(length, L'h');
        const PrinterPort port((L"socket://" + host).c_str());
        wchar_t text[PrinterPort::BufferLength] = {};
        EXPECT_EQ(length < PrinterPort::BufferLength ? 259 : 0, port.GetHostName(text)) << length;
    }
}

TEST(PrinterPortLinuxTest, NullNameAndNullBufferAnswerZero)
{
    wchar_t text[PrinterPort::BufferLength] = {};
    EXPECT_EQ(0, PrinterPort(nullptr).GetIPAddress(text));
    EXPECT_EQ(0, PrinterPort(nullptr).GetHostName(text));
    EXPECT_EQ(0, PrinterPort(L"socket://127.0.0.70").GetIPAddress(nullptr));
}

struct AddressCase {
    const char* name;
    std::wstring uri;
    std::wstring expected;
};

// "localhost" resolves to loopback addresses only; whether the hosts file lists ::1 or not,
// the result is "::1" (from the list, or from the fallback to both loopback addresses).
TEST(PrinterPortLinuxTest, TheHostIsResolvedAndChosenAsOnWindows)
{
    const std::vector<AddressCase> cases = {
        {"dotted address", L"socket://127.0.0.73:9100", L"127.0.0.73"},
        {"IPv6 address", L"socket://[::1]", L"::1"},
        {"localhost", L"socket://localhost", L"::1"},
        {"IPv4 loopback address", L"socket://127.0.0.1", L"::1"},
        {"unresolvable", L"socket://no-such-host.invalid", L""},
        {"another port", L"socket://127.0.0.73:9101", L""},
        {"a USB queue", L"usb://QUOR/TagPress%20720?serial=A1", L""},
    };
    for (const AddressCase& c : cases) {
        quor::NetworkInfo info;
        EXPECT_EQ(c.expected, info.GetIPAddress(c.uri.c_str(), 1)) << c.name;
    }
}

} // namespace
