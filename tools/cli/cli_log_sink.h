#pragma once
// The tool's own log sink: with --verbose it echoes the library's every line to standard error
// with its level. One command's thread at a time: a command whose library calls run on several
// threads (watch, the exporter) puts a LogEcho in its place.
#include "common/log.h"

#include <ostream>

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

    // Where --verbose echoes the lines; null without it.
    std::ostream* EchoStream() const { return echo; }

private:
    void Echo(const char* level, const wchar_t* text);

    std::ostream* echo;
};

} // namespace tp7xx::cli
