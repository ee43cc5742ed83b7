#pragma once
// Portable UTF-8 / UTF-16 / wide-string conversions. Invalid input never fails: it becomes
// U+FFFD, one per maximal invalid subsequence, the way the Windows converters replace it.
#include <cstddef>
#include <cstdint>
#include <string>

namespace quor::common {

std::wstring Utf8ToWide(const char* text, std::size_t length);
std::string WideToUtf8(const std::wstring& text);
// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or code points past
// U+10FFFF), so that Utf8ToWide replaces nothing.
bool IsUtf8(const char* text, std::size_t length);

// wchar_t is UTF-16 on Windows and UTF-32 elsewhere; the C entry points speak UTF-16 everywhere.
std::wstring Utf16ToWide(const char16_t* text);
std::u16string WideToUtf16(const std::wstring& text);

} // namespace quor::common
