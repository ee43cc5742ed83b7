#pragma once
// The library's log lines while the exporter runs. The tool's own sink keeps one command's error
// lines for its message and is not made for threads; the exporter's lines come from many at once
// (the engine's pool, the probes, the HTTP server's threads), and its reasons come with each
// result, so this sink only echoes every line to standard error with --verbose, whole lines at a
// time. While it lives it takes the tool's sink's place.
#include "common/log.h"

#include <mutex>
#include <ostream>

namespace tp7xx::exporter {

class LogEcho : public quor::common::ILogger {
public:
    // Registered in place of `replaced` for its lifetime (made before the exporter's threads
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

} // namespace tp7xx::exporter
