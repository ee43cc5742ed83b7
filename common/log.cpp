#include "common/log.h"

#include "common/wide_format.h"

#include <algorithm>
#include <cstdarg>
#include <vector>

namespace quor::common::Log {
namespace {

std::vector<ILogger*>& Sinks()
{
    static std::vector<ILogger*> sinks;
    return sinks;
}

using SinkOperation = void (ILogger::*)(const wchar_t*);

// The line lives on the stack and the sink list is read in place: a log call never allocates.
void Dispatch(SinkOperation operation, const wchar_t* format, va_list args)
{
    wchar_t buffer[MaxLineLength + 1] = {};
    FormatWideV(buffer, MaxLineLength + 1, format, args);
    auto& sinks = Sinks();
    // The length is read again before every step: a sink may not change the list, but a sink
    // that does must not make us run off its end.
    for (std::size_t i = 0; i < sinks.size(); ++i) {
        (sinks[i]->*operation)(buffer);
    }
}

} // namespace

void LogError(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    Dispatch(&ILogger::WriteError, format, args);
    va_end(args);
}

void LogWarning(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    Dispatch(&ILogger::WriteWarning, format, args);
    va_end(args);
}

void LogInformation(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    Dispatch(&ILogger::WriteInformation, format, args);
    va_end(args);
}

void AddLogger(ILogger* logger) { Sinks().push_back(logger); }

void RemoveLogger(ILogger* logger)
{
    auto& sinks = Sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), logger), sinks.end());
}

} // namespace quor::common::Log
