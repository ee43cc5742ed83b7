#include "common/wide_format.h"

#include "common/log.h"

namespace quor::common {

void FormatWide(wchar_t* buffer, std::size_t capacity, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatWideV(buffer, capacity, format, args);
    va_end(args);
}

std::wstring FormatToString(const wchar_t* format, ...)
{
    wchar_t buffer[Log::MaxLineLength + 1] = {};
    va_list args;
    va_start(args, format);
    FormatWideV(buffer, Log::MaxLineLength + 1, format, args);
    va_end(args);
    return buffer;
}

} // namespace quor::common
