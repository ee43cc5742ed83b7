/*
 * Converts text between UTF-8, UTF-16 and wide strings, going through single code points.
 * Utf8ToWide and IsUtf8 share DecodeOne, so the check accepts exactly the bytes that the
 * conversion leaves unreplaced. The size of wchar_t decides whether a wide unit may be half of a
 * surrogate pair or holds a whole code point. No state is kept between calls.
 */
#include "common/unicode.h"

namespace quor::common {
namespace {

constexpr char32_t Replacement = 0xFFFD;
// What DecodeOne gives for a broken sequence: no code point, so that it differs from a U+FFFD
// that the text really holds.
constexpr char32_t Broken = 0x110000;

void AppendCodePoint(std::wstring& out, char32_t cp)
{
    // With a two-byte wchar_t, a code point past U+FFFF is split into two halves of ten bits.
    // U+1F600 leaves 0xF600 after the subtraction, which gives 0xD83D and 0xDE00.
    if constexpr (sizeof(wchar_t) == 2) {
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
            return;
        }
    }
    out.push_back(static_cast<wchar_t>(cp));
}

void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

bool IsSurrogate(char32_t cp) { return cp >= 0xD800 && cp <= 0xDFFF; }

// Decodes one sequence at text[i]; advances i past it (past the maximal invalid subpart when the
// sequence is broken, which then yields Broken).
char32_t DecodeOne(const unsigned char* text, std::size_t length, std::size_t& i)
{
    const unsigned char lead = text[i++];
    if (lead < 0x80) {
        return lead;
    }
    int trail = 0;
    char32_t cp = 0;
    // These bounds apply to the first trailing byte only and are narrowed below for some leads: E0
    // and F0 exclude overlong forms, ED excludes surrogates, and F4 excludes values past U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // C0 and C1 could only start overlong forms, so they end in the last branch together with
    // stray trailing bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
        trail = 1;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trail = 2;
        cp = lead & 0x0F;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trail = 3;
        cp = lead & 0x07;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return Broken;
    }
    for (int k = 0; k < trail; ++k) {
        // The offending byte is not consumed, so the next call decodes it afresh: E2 82 41 yields
        // one Broken and then the letter A.
        if (i >= length || text[i] < low || text[i] > high) {
            return Broken;
        }
        // Each trailing byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (text[i++] & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    return cp;
}

} // namespace

std::wstring Utf8ToWide(const char* text, std::size_t length)
{
    std::wstring out;
    // Enough for any input, since a sequence never yields more units than it has bytes; four bytes
    // give at most two.
    out.reserve(length);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    for (std::size_t i = 0; i < length;) {
        const char32_t cp = DecodeOne(bytes, length, i);
        AppendCodePoint(out, cp == Broken ? Replacement : cp);
    }
    return out;
}

bool IsUtf8(const char* text, std::size_t length)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    for (std::size_t i = 0; i < length;) {
        if (DecodeOne(bytes, length, i) == Broken) {
            return false;
        }
    }
    return true;
}

std::string WideToUtf8(const std::wstring& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = static_cast<char32_t>(text[i]);
        if constexpr (sizeof(wchar_t) == 2) {
            // Clears the high bits that a signed two-byte wchar_t would bring along when widened.
            cp &= 0xFFFF;
            if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size()) {
                const char32_t next = static_cast<char32_t>(text[i + 1]) & 0xFFFF;
                if (next >= 0xDC00 && next <= 0xDFFF) {
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (next - 0xDC00);
                    ++i;
                }
            }
        }
        // A joined pair is past U+FFFF by now, so only unpaired surrogates and out-of-range units
        // are replaced here.
        if (IsSurrogate(cp) || cp > 0x10FFFF) {
            cp = Replacement;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

std::wstring Utf16ToWide(const char16_t* text)
{
    std::wstring out;
    if (text == nullptr) {
        return out;
    }
    for (const char16_t* p = text; *p != u'\0'; ++p) {
        char32_t cp = *p;
        // Reading p[1] stays inside the string: *p is not the terminator, so p[1] is at worst the
        // terminator, which fails the range test.
        if (cp >= 0xD800 && cp <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<char32_t>(p[1]) - 0xDC00);
            ++p;
        } else if (IsSurrogate(cp)) {
            cp = sizeof(wchar_t) == 2 ? cp : Replacement; // keep lone halves where they fit
        }
        AppendCodePoint(out, cp);
    }
    return out;
}

std::u16string WideToUtf16(const std::wstring& text)
{
    std::u16string out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        char32_t cp = static_cast<char32_t>(c);
        // Two-byte units are copied as they are, pairs and lone halves alike; only four-byte units
        // need splitting.
        if (sizeof(wchar_t) == 4 && cp >= 0x10000 && cp <= 0x10FFFF) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp > 0x10FFFF ? Replacement : cp));
        }
    }
    return out;
}

} // namespace quor::common
