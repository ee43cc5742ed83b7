#include "tools/shared/log_echo.h"

#include "common/unicode.h"
#include "tools/shared/terminal_text.h"

#include <string>

namespace tp7xx::cli {

LogEcho::LogEcho(quor::common::ILogger& replaced, std::ostream* echo)
    : replaced(replaced), echo(echo)
{
    quor::common::Log::RemoveLogger(&replaced);
    quor::common::Log::AddLogger(this);
}

LogEcho::~LogEcho()
{
    quor::common::Log::RemoveLogger(this);
    quor::common::Log::AddLogger(&replaced);
}

void LogEcho::WriteError(const wchar_t* text) { Echo("error", text); }

void LogEcho::WriteWarning(const wchar_t* text) { Echo("warning", text); }

void LogEcho::WriteInformation(const wchar_t* text) { Echo("info", text); }

void LogEcho::Echo(const char* level, const wchar_t* text)
{
    if (echo == nullptr) {
        return;
    }
    const std::string line =
        "[" + std::string(level) + "] " + ShownText(quor::common::WideToUtf8(text));
    const std::lock_guard<std::mutex> hold(echoing);
    *echo << line << '\n' << std::flush;
}

} // namespace tp7xx::cli
