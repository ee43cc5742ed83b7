#pragma once
// The library's log lines while a command runs the library on many threads at once (watch and
// the exporter: the fleet engine's pool, the exporter's probes and HTTP server). The tool's own
// sink is not made for threads; like every command, these take each failure's reason from its
// result, so this sink too only echoes every line to standard error with --verbose, whole lines
// at a time. While it lives it takes the tool's sink's place.
#include "common/log.h"

#include <mutex>
#include <ostream>

namespace tp7xx::cli {

class LogEcho : public quor::common::ILogger {
public:
    // Registered in place of `replaced` for its lifetime (made before the command's threads
    // start, destroyed after they end); echo may be null.
    LogEcho(quor::common::ILogger& replaced, std::ostream* echo);
    ~LogEcho() override;
    LogEcho(const LogEcho&) = delete;
    LogEcho& operator=(const LogEcho&) = delete;

    void WriteError(const wchar_t* text) override;
    void WriteWarning(const wchar_t* text) override;
    void WriteInformation(const wchar_t* text) override;

private:
    void Echo(const char* level, const wchar_t* text);

    quor::common::ILogger& replaced;
    std::ostream* echo;
    std::mutex echoing;
};

} // namespace tp7xx::cli
