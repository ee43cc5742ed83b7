#include "tools/cli/cli_log_sink.h"

#include "common/unicode.h"
#include "tools/shared/terminal_text.h"

namespace tp7xx::cli {
CliLogSink::CliLogSink(std::ostream* echo) : echo(echo) { quor::common::Log::AddLogger(this); }

CliLogSink::~CliLogSink() { quor::common::Log::RemoveLogger(this); }

void CliLogSink::WriteError(const wchar_t* text) { Echo("error", text); }

void CliLogSink::WriteWarning(const wchar_t* text) { Echo("warning", text); }

void CliLogSink::WriteInformation(const wchar_t* text) { Echo("info", text); }

void CliLogSink::Echo(const char* level, const wchar_t* text)
{
    if (echo != nullptr) {
        *echo << "[" << level << "] " << ShownText(quor::common::WideToUtf8(text)) << '\n'
              << std::flush;
    }
}

} // namespace tp7xx::cli
