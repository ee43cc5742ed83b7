#pragma once
// Every failure is on record even when a caller swallows it: the raise site logs one error line
// "source: display name: message" and then throws a copy of the error.
#include "common/log.h"

#include <sstream>

namespace quor::common {

template <class ErrorClass>
[[noreturn]] void LogAndThrow(const ErrorClass& error)
{
    std::wostringstream line;
    line << error.Source() << L": " << error.ExceptionName() << L": " << error.Message();
    // A message may hold a percent sign; it is text, never a format.
    Log::LogError(L"%s", line.str().c_str());
    throw error;
}

} // namespace quor::common
