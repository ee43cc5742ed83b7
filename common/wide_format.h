#pragma once
// printf-style formatting of wide text with the Microsoft meaning of "%s" (a wide string) and
// "%c" (a wide character) on every toolchain. MinGW's C99 vswprintf and glibc's read "%s" as a
// narrow string, so the platform sources take care of it.
#include <cstdarg>
#include <cstddef>
#include <string>

namespace quor::common {

// Writes at most capacity - 1 characters and always terminates the buffer (capacity > 0).
// A longer expansion is cut; the answer is then false. Allocates nothing.
bool FormatWideV(wchar_t* buffer, std::size_t capacity, const wchar_t* format, va_list args);
void FormatWide(wchar_t* buffer, std::size_t capacity, const wchar_t* format, ...);

// The most characters FormatToString gives. Its texts become exception messages and the like,
// which carry what a caller handed in (paths, names, system texts), so the bound is far above a
// log line's: it only stops a runaway expansion from taking the process's memory.
constexpr std::size_t MaxFormattedLength = 65535;

// The same into a string, for texts that are not on a hot path: the whole expansion up to
// MaxFormattedLength characters, cut there.
std::wstring FormatToString(const wchar_t* format, ...);

} // namespace quor::common
