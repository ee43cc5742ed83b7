#include "common/quoted_input.h"

#include <cstdint>

namespace quor::common {
namespace {

// Whether a unit continues the code point before it: a UTF-8 continuation byte, or the low half
// of a UTF-16 surrogate pair (wchar_t is UTF-16 on Windows, a whole code point elsewhere).
bool Continues(char unit) { return (static_cast<unsigned char>(unit) & 0xC0) == 0x80; }
bool Continues(wchar_t unit)
{
    const auto code = static_cast<std::uint32_t>(unit); // NOLINT(bugprone-signed-char-misuse)
    return sizeof(wchar_t) == 2 && code >= 0xDC00 && code <= 0xDFFF;
}

template <class Text>
Text Quoted(const Text& input, const Text& ellipsis, const Text& counted)
{
    using Unit = typename Text::value_type;
    const Unit quote = static_cast<Unit>('\'');
    std::size_t characters = 0;
    std::size_t cut = input.size();
    for (std::size_t i = 0; i < input.size(); ++i) {
        if (Continues(input[i])) {
            continue;
        }
        if (characters == QuotedInputCharacters) {
            cut = i;
        }
        ++characters;
    }
    if (characters <= QuotedInputCharacters) {
        return quote + input + quote;
    }
    Text length;
    for (const char digit : std::to_string(characters)) {
        length += static_cast<Unit>(digit);
    }
    return quote + input.substr(0, cut) + ellipsis + quote + static_cast<Unit>(' ') +
           static_cast<Unit>('(') + length + counted;
}

} // namespace

std::wstring QuotedInput(const std::wstring& input)
{
    return Quoted<std::wstring>(input, L"\u2026", L" characters)");
}

std::string QuotedInput(const std::string& utf8)
{
    return Quoted<std::string>(utf8, "\xE2\x80\xA6", " characters)");
}

} // namespace quor::common
