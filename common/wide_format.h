#pragma once
// printf-style formatting of wide text with the Microsoft meaning of "%s" (a wide string) and
// "%c" (a wide character) on every toolchain. MinGW's C99 vswprintf and glibc's read "%s" as a
// narrow string, so the platform sources take care of it.
#include <cstdarg>
#include <cstddef>
#include <string>

namespace quor::common {

// Writes at most capacity - 1 characters and always terminates the buffer (capacity > 0).
// A longer expansion is cut. Allocates nothing.
void FormatWideV(wchar_t* buffer, std::size_t capacity, const wchar_t* format, va_list args);
void FormatWide(wchar_t* buffer, std::size_t capacity, const wchar_t* format, ...);

// The same into a string, for texts that are not on a hot path; cut at Log::MaxLineLength.
std::wstring FormatToString(const wchar_t* format, ...);

} // namespace quor::common
