#include "tools/cli/calendar_time.h"

namespace tp7xx::cli {

std::tm CalendarTime(std::time_t seconds, bool utc)
{
    std::tm parts{};
    utc ? gmtime_s(&parts, &seconds) : localtime_s(&parts, &seconds);
    return parts;
}

} // namespace tp7xx::cli
