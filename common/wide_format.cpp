#include "common/wide_format.h"

#include <algorithm>
#include <vector>

namespace quor::common {
namespace {

// Most texts fit the first try; the buffer grows only for the long ones.
constexpr std::size_t FirstCapacity = 512;

} // namespace

void FormatWide(wchar_t* buffer, std::size_t capacity, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatWideV(buffer, capacity, format, args);
    va_end(args);
}

std::wstring FormatToString(const wchar_t* format, ...)
{
    // Neither toolchain's formatter says how long a cut expansion would have been, so the
    // buffer doubles until the text fits or the limit is reached.
    std::vector<wchar_t> buffer;
    for (std::size_t capacity = FirstCapacity;;
         capacity = std::min(capacity * 2, MaxFormattedLength + 1)) {
        buffer.assign(capacity, L'\0');
        va_list args;
        va_start(args, format);
        const bool complete = FormatWideV(buffer.data(), capacity, format, args);
        va_end(args);
        if (complete || capacity == MaxFormattedLength + 1) {
            return buffer.data();
        }
    }
}

} // namespace quor::common
