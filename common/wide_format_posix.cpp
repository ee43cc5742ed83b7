#include "common/wide_format.h"

#include <cwchar>

namespace quor::common {
namespace {

constexpr std::size_t MaxFormatLength = 1024;

bool IsFlagOrWidth(wchar_t c)
{
    return c == L'-' || c == L'+' || c == L' ' || c == L'#' || c == L'0' || c == L'.' ||
           c == L'*' || (c >= L'1' && c <= L'9');
}

bool IsLengthModifier(wchar_t c)
{
    return c == L'h' || c == L'l' || c == L'L' || c == L'j' || c == L'z' || c == L't' ||
           c == L'q' || c == L'I';
}

// Rewrites the Microsoft directives "%s"/"%c" (wide) into the C99 "%ls"/"%lc" that glibc
// expects; "%S"/"%C" (narrow in the Microsoft form) become "%s"/"%c". Everything else is copied.
void TranslateFormat(const wchar_t* format, wchar_t* out, std::size_t capacity)
{
    std::size_t o = 0;
    auto put = [&](wchar_t c) {
        if (o + 1 < capacity) {
            out[o++] = c;
        }
    };
    for (const wchar_t* p = format; *p != L'\0'; ++p) {
        put(*p);
        if (*p != L'%') {
            continue;
        }
        ++p;
        while (*p != L'\0' && IsFlagOrWidth(*p)) {
            put(*p++);
        }
        bool hasLength = false;
        while (*p != L'\0' && IsLengthModifier(*p)) {
            hasLength = true;
            put(*p++);
        }
        if (*p == L'\0') {
            break;
        }
        if (!hasLength && (*p == L's' || *p == L'c')) {
            put(L'l');
            put(*p);
        } else if (!hasLength && (*p == L'S' || *p == L'C')) {
            put(*p == L'S' ? L's' : L'c');
        } else {
            put(*p);
        }
    }
    out[o] = L'\0';
}

} // namespace

bool FormatWideV(wchar_t* buffer, std::size_t capacity, const wchar_t* format, va_list args)
{
    if (capacity == 0) {
        return false;
    }
    wchar_t translated[MaxFormatLength];
    TranslateFormat(format, translated, MaxFormatLength);
    // glibc writes the part that fits, terminates it and reports -1 when the text was cut.
    if (vswprintf(buffer, capacity, translated, args) < 0) {
        buffer[capacity - 1] = L'\0';
        return false;
    }
    return true;
}

} // namespace quor::common
