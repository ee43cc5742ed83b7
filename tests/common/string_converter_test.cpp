#include "common/unicode.h"
#include "lcl/string_converter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using quor::lcl::BytesToText;
using quor::lcl::StringConverter;

namespace {
std::wstring Text(const std::vector<std::uint8_t>& bytes)
{
    return BytesToText(bytes.data(), bytes.data() + bytes.size());
}
} // namespace

TEST(StringConverterTest, ConvertStringToVectorGivesUtf8AndOneZeroByte)
{
    EXPECT_EQ(StringConverter::ConvertStringToVector(L""), std::vector<char>{'\0'});
    EXPECT_EQ(StringConverter::ConvertStringToVector(L"127.0.0.1"),
              (std::vector<char>{'1', '2', '7', '.', '0', '.', '0', '.', '1', '\0'}));
    // e-acute (2 bytes), euro sign (3 bytes) and a character outside the BMP (4 bytes).
    const std::vector<char> utf8 =
        StringConverter::ConvertStringToVector(L"\u00e9\u20ac\U0001F5A8");
    const std::vector<std::uint8_t> bytes(utf8.begin(), utf8.end());
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x96,
                                                0xA8, 0x00}));
}

TEST(StringConverterTest, GetErrorAsStringOfZeroIsEmpty)
{
    EXPECT_EQ(StringConverter::GetErrorAsString(0), L"");
    EXPECT_FALSE(StringConverter::GetErrorAsString(5).empty());
    EXPECT_EQ(StringConverter::GetErrorAsString(0x3ffffff0), L"");
}

TEST(BytesToTextTest, PrinterTextFields)
{
    const struct {
        std::vector<std::uint8_t> bytes;
        std::wstring text;
    } cases[] = {
        {{0x41, 0x42, 0x31, 0x32, 0, 0, 0, 0, 0, 0, 0}, L"AB12"},
        {{'T', 'P', '7', '2', '0', '-', 'S', 'W', 'I', 'F', 'T'}, L"TP720-SWIFT"},
        {{0x00, 0x41, 0x42}, L""},
        {{}, L""},
        {{'a', 0, 'b'}, L"a"},
        {{0xC3, 0xA9, 't', 0xC3, 0xA9}, L"\u00e9t\u00e9"},
        {{0xF0, 0x9F, 0x96, 0xA8}, L"\U0001F5A8"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Text(c.bytes), c.text);
    }
}

TEST(BytesToTextTest, InvalidUtf8BecomesReplacementCharacters)
{
    const struct {
        std::vector<std::uint8_t> bytes;
        std::wstring text;
    } cases[] = {
        {{'A', 0xFF, 'B'}, L"A\uFFFDB"}, // a byte that never starts a sequence
        {{'A', 0x80}, L"A\uFFFD"},       // a lone continuation byte
        {{0xC3, 'x'}, L"\uFFFDx"},       // a sequence cut short by an ASCII byte
        {{'a', 0xE2, 0x82}, L"a\uFFFD"}, // a sequence cut short by the end of the field
        {{0xC3, 0x00, 'z'}, L"\uFFFD"},  // ... or by the padding
        // One U+FFFD per maximal invalid subsequence, the same on every system: the forms the
        // system converters have told apart differently.
        {{0xC0, 0xAF}, L"\uFFFD\uFFFD"},                         // an overlong '/'
        {{0xED, 0xA0, 0x80}, L"\uFFFD\uFFFD\uFFFD"},             // a surrogate
        {{0xF4, 0x90, 0x80, 0x80}, L"\uFFFD\uFFFD\uFFFD\uFFFD"}, // past U+10FFFF
        {{0xF0, 0x9F, 0x96, 'x'}, L"\uFFFDx"},                   // a 4-byte sequence cut short
        {{0xE2, 0x82, 0xC3, 0xA9}, L"\uFFFD\u00e9"},             // ... by the start of the next
        {{0xF8, 0x88, 0x80, 0x80, 0x80}, L"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"}, // a 5-byte form
        {{'T', 0xEF, 0xBF, 0xBD}, L"T\uFFFD"}, // U+FFFD as the text holds it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        EXPECT_EQ(Text(c.bytes), c.text);
    }
}

TEST(IsUtf8Test, TellsWellFormedTextFromBrokenSequences)
{
    const struct {
        std::vector<std::uint8_t> bytes;
        bool valid;
    } cases[] = {
        {{}, true},
        {{'T', 'P', '-', '7', '2', '0'}, true},
        {{0xC3, 0xA9}, true},              // é
        {{0xEF, 0xBF, 0xBD}, true},        // U+FFFD as the text itself holds it
        {{0xF0, 0x9F, 0x96, 0xA8}, true},  // a code point past the BMP
        {{0xFF}, false},                   // never starts a sequence
        {{0xC0, 0xAF}, false},             // an overlong '/'
        {{0xED, 0xA0, 0x80}, false},       // a surrogate
        {{0xF4, 0x90, 0x80, 0x80}, false}, // past U+10FFFF
        {{'a', 0xE2, 0x82}, false},        // cut short
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        EXPECT_EQ(
            quor::common::IsUtf8(reinterpret_cast<const char*>(c.bytes.data()), c.bytes.size()),
            c.valid);
    }
}
