#pragma once
// The tool's own log sink. It keeps the library's last error line, because that line is the one
// that says why a printer gave no result, and with --verbose it also echoes every line to
// standard error with its level.
#include "common/log.h"

#include <ostream>
#include <string>

namespace tp7xx::cli {

class CliLogSink : public quor::common::ILogger {
public:
    // Registers itself for its lifetime; echo may be null (nothing is echoed then).
    explicit CliLogSink(std::ostream* echo);
    ~CliLogSink() override;
    CliLogSink(const CliLogSink&) = delete;
    CliLogSink& operator=(const CliLogSink&) = delete;

    void WriteError(const wchar_t* text) override;
    void WriteWarning(const wchar_t* text) override;
    void WriteInformation(const wchar_t* text) override;

    // UTF-8; empty when the library logged no error since the sink was made.
    const std::string& LastError() const { return lastError; }

private:
    void Echo(const char* level, const wchar_t* text);

    std::ostream* echo;
    std::string lastError;
};

} // namespace tp7xx::cli
