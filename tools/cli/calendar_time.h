#pragma once
// A point in time as the calendar shows it, in UTC or in the machine's time zone: the C library
// offers only the thread-safe forms of its own system for this (gmtime_r and localtime_r on POSIX,
// gmtime_s and localtime_s on Windows, with their arguments the other way round).
#include <ctime>

namespace tp7xx::cli {

std::tm CalendarTime(std::time_t seconds, bool utc);

} // namespace tp7xx::cli
