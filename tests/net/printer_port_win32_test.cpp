#include "net/printer_port.h"
#include "fakes/port_key_win32.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>

namespace {

using quor::PrinterPort;
using tp7xx::test::PortKey;

// Longest port name whose key path still fits the 260-character buffer with its terminator.
const std::size_t LongestPortName = PrinterPort::BufferLength - 1 - std::wcslen(PortKey::PortsPath);

struct Lookup {
    std::int32_t ipLength;
    std::wstring ip;
    std::int32_t hostLength;
    std::wstring host;
};

Lookup LookUp(const wchar_t* portName)
{
    const PrinterPort port(portName);
    wchar_t ip[PrinterPort::BufferLength] = {L'x', 0};
    wchar_t host[PrinterPort::BufferLength] = {L'x', 0};
    Lookup result;
    result.ipLength = port.GetIPAddress(ip);
    result.ip = ip;
    result.hostLength = port.GetHostName(host);
    result.host = host;
    return result;
}

TEST(PrinterPortTest, ReadsBothValuesOfAPortKey)
{
    PortKey key(L"tp7xx_port_both");
    ASSERT_TRUE(key.Created());
    key.Set(L"IPAddress", L"127.0.0.70");
    key.Set(L"HostName", L"printer-70.example");

    const Lookup found = LookUp(L"tp7xx_port_both");
    EXPECT_EQ(10, found.ipLength);
    EXPECT_EQ(L"127.0.0.70", found.ip);
    EXPECT_EQ(18, found.hostLength);
    EXPECT_EQ(L"printer-70.example", found.host);
}

TEST(PrinterPortTest, EmptyAddressValueReadsAsMissingWhileTheHostNameIsRead)
{
    PortKey key(L"tp7xx_port_hostonly");
    ASSERT_TRUE(key.Created());
    key.Set(L"IPAddress", L"");
    key.Set(L"HostName", L"localhost");

    const Lookup found = LookUp(L"tp7xx_port_hostonly");
    EXPECT_EQ(0, found.ipLength);
    EXPECT_EQ(9, found.hostLength);
    EXPECT_EQ(L"localhost", found.host);
}

TEST(PrinterPortTest, AnswersZeroWithoutAKeyOrWithoutAName)
{
    for (const wchar_t* name :
         {L"USB001", L"tp7xx_port_never_made", static_cast<const wchar_t*>(nullptr)}) {
        const Lookup found = LookUp(name);
        EXPECT_EQ(0, found.ipLength) << (name ? name : L"(null)");
        EXPECT_EQ(0, found.hostLength) << (name ? name : L"(null)");
    }
}

TEST(PrinterPortTest, KeyPathOfExactly259CharactersIsReadAndOneMoreIsNot)
{
    for (const std::size_t length : {LongestPortName, LongestPortName + 1}) {
        const std::wstring name = L"tp7xx_" + std::wstring(length - 6, L'p');
        PortKey key(name);
        ASSERT_TRUE(key.Created()) << length;
        key.Set(L"IPAddress", L"127.0.0.71");
        const std::int32_t expected = length == LongestPortName ? 10 : 0;
        EXPECT_EQ(expected, LookUp(name.c_str()).ipLength) << length;
    }
}

TEST(PrinterPortTest, NullOutputBufferAnswersZero)
{
    PortKey key(L"tp7xx_port_nullbuffer");
    key.Set(L"IPAddress", L"127.0.0.72");
    const PrinterPort port(L"tp7xx_port_nullbuffer");
    EXPECT_EQ(0, port.GetIPAddress(nullptr));
    EXPECT_EQ(0, port.GetHostName(nullptr));
}

TEST(PrinterPortTest, ValueFillingTheWholeBufferIsReadWithItsTerminator)
{
    PortKey key(L"tp7xx_port_fullvalue");
    key.Set(L"HostName", std::wstring(PrinterPort::BufferLength - 1, L'h'));
    wchar_t host[PrinterPort::BufferLength + 1];
    std::wmemset(host, L'x', PrinterPort::BufferLength + 1);
    EXPECT_EQ(259, PrinterPort(L"tp7xx_port_fullvalue").GetHostName(host));
    EXPECT_EQ(std::wstring(259, L'h'), std::wstring(host));
}

TEST(PrinterPortTest, ValueLongerThanTheBufferIsMissing)
{
    PortKey key(L"tp7xx_port_longvalue");
    key.Set(L"HostName", std::wstring(300, L'h'));
    wchar_t host[PrinterPort::BufferLength] = {};
    EXPECT_EQ(0, PrinterPort(L"tp7xx_port_longvalue").GetHostName(host));
}

} // namespace
