#include "common/wide_format.h"

#include <cstdio>

namespace quor::common {

bool FormatWideV(wchar_t* buffer, std::size_t capacity, const wchar_t* format, va_list args)
{
    if (capacity == 0) {
        return false;
    }
    // _vsnwprintf is the C runtime's own: "%s" is a wide string here. It leaves the buffer
    // unterminated when the text fills it, hence the last character is set by hand; it answers
    // -1 when the text did not fit.
    const int written = _vsnwprintf(buffer, capacity - 1, format, args);
    buffer[capacity - 1] = L'\0';
    return written >= 0;
}

} // namespace quor::common
