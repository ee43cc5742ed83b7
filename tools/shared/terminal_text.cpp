/*
 * Rewrites text so that a terminal prints it instead of obeying it. ShownText walks the bytes,
 * copies plain ASCII and whole UTF-8 characters, and escapes controls and stray bytes.
 */
#include "tools/shared/terminal_text.h"

#include "common/unicode.h"

#include <cstdint>
#include <cstdio>

namespace tp7xx::cli {
namespace {

void AppendEscape(std::string& shown, const char* format, unsigned value)
{
    char escape[8];
    std::snprintf(escape, sizeof escape, format, value);
    shown += escape;
}

// The length of the UTF-8 character that starts at `at`, or 0 where none does.
std::size_t CharacterLength(const std::string& text, std::size_t at)
{
    const auto lead = static_cast<std::uint8_t>(text[at]);
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    // The bounds test must come first, or IsUtf8 would read past the end of a cut-off character.
    if (length == 0 || at + length > text.size() ||
        !quor::common::IsUtf8(text.data() + at, length)) {
        return 0;
    }
    return length;
}

} // namespace

std::string ShownText(const std::string& text)
{
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<std::uint8_t>(text[i]);
        if (byte < 0x20 || byte == 0x7F) {
            AppendEscape(shown, "\\x%02X", byte);
            ++i;
            continue;
        }
        if (byte < 0x80) {
            shown += text[i];
            ++i;
            continue;
        }
        const std::size_t length = CharacterLength(text, i);
        if (length == 0) {
            AppendEscape(shown, "\\x%02X", byte);
            // Steps over one byte only, so the bytes E2 41 show as \xE2A and the letter survives.
            ++i;
            continue;
        }
        const auto second = static_cast<std::uint8_t>(text[i + 1]);
        // After the lead byte C2 the second byte equals the code point: C2 9B is U+009B.
        if (byte == 0xC2 && second < 0xA0) { // U+0080 to U+009F, the C1 controls
            AppendEscape(shown, "\\u%04X", second);
        } else {
            shown.append(text, i, length);
        }
        i += length;
    }
    return shown;
}

} // namespace tp7xx::cli
