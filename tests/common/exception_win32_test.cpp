/*
 * Checks the texts that system error codes turn into, first inside a Win32Error message and then
 * straight from GetErrorAsString.
 */
#include "common/win32_error.h"
#include "lcl/string_converter.h"

#include <gtest/gtest.h>

using quor::common::Win32Error;
using quor::lcl::StringConverter;

TEST(Win32ErrorWindowsTest, SystemTextsOfKnownAndUnknownCodes)
{
    // Wine's English text for ERROR_ACCESS_DENIED (Windows itself says "Access is denied.").
    EXPECT_EQ(Win32Error(5, L"s").Message(), L"Win32 error 0x5 (Access denied.)");
    // A code without a system text leaves the parentheses empty, and the number is still shown.
    EXPECT_EQ(Win32Error(0xdeadbeef, L"s").Message(), L"Win32 error 0xdeadbeef ()");
}

TEST(Win32ErrorWindowsTest, SocketErrorTextKeepsTheSystemLineBreak)
{
    const std::wstring text = StringConverter::GetErrorAsString(10061); // WSAECONNREFUSED
    // Guards the subtraction below: for a shorter text size() - 2 would wrap and substr would
    // throw.
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), L"\r\n");
    EXPECT_EQ(StringConverter::GetErrorAsString(0), L"");
}
