// Outside input in a message has a bound: a long one is shortened and says how long it was,
// never cut inside a character.
#include "common/quoted_input.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using quor::common::QuotedInput;
using quor::common::QuotedInputCharacters;

TEST(QuotedInput, ShortInputsAreQuotedWholeAndLongOnesShortenedWithTheirLength)
{
    EXPECT_EQ(QuotedInput(std::wstring(L"printer-1")), L"'printer-1'");
    EXPECT_EQ(QuotedInput(std::wstring()), L"''");
    const std::wstring bound(QuotedInputCharacters, L'a');
    EXPECT_EQ(QuotedInput(bound), L"'" + bound + L"'");
    EXPECT_EQ(QuotedInput(bound + L"b"), L"'" + bound + L"\u2026' (101 characters)");
    const std::wstring huge(1048576, L'a');
    EXPECT_EQ(QuotedInput(huge), L"'" + bound + L"\u2026' (1048576 characters)");

    EXPECT_EQ(QuotedInput(std::string("printer-1")), "'printer-1'");
    EXPECT_EQ(QuotedInput(std::string(1048576, 'a')),
              "'" + std::string(QuotedInputCharacters, 'a') + "\xE2\x80\xA6' (1048576 characters)");
}

TEST(QuotedInput, CharactersAreCountedAndKeptWhole)
{
    // Outside the basic plane: four UTF-8 bytes, two UTF-16 units on Windows, one character.
    const std::string face = "\xF0\x9F\x98\x80";
    std::string faces;
    std::string kept;
    for (std::size_t i = 0; i < 150; ++i) {
        faces += face;
        if (i < QuotedInputCharacters) {
            kept += face;
        }
    }
    EXPECT_EQ(QuotedInput(faces), "'" + kept + "\xE2\x80\xA6' (150 characters)");

    const std::wstring wideFace = L"\U0001F600";
    std::wstring wideFaces;
    std::wstring wideKept;
    for (std::size_t i = 0; i < 150; ++i) {
        wideFaces += wideFace;
        if (i < QuotedInputCharacters) {
            wideKept += wideFace;
        }
    }
    EXPECT_EQ(QuotedInput(wideFaces), L"'" + wideKept + L"\u2026' (150 characters)");
}

} // namespace
