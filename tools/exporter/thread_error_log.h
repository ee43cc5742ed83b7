#pragma once
// The library logs a failure on the thread that made the call, and the system's own reason for
// it is often only in that line. Polls run on many threads at once, so the exporter keeps the
// error lines per thread: a poll reads those of its own thread since it began. One sink,
// registered while the exporter runs, does it; with --verbose it also writes every line to
// standard error, whole lines at a time.
#include "common/log.h"

#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace tp7xx::exporter {

class ThreadErrorLog : public quor::common::ILogger {
public:
    // Registers itself for its lifetime (before the exporter's threads start, after they end);
    // echo may be null.
    explicit ThreadErrorLog(std::ostream* echo);
    ~ThreadErrorLog() override;
    ThreadErrorLog(const ThreadErrorLog&) = delete;
    ThreadErrorLog& operator=(const ThreadErrorLog&) = delete;

    void WriteError(const wchar_t* text) override;
    void WriteWarning(const wchar_t* text) override;
    void WriteInformation(const wchar_t* text) override;

    // The calling thread's error lines (UTF-8, oldest first) since it last cleared them.
    static const std::vector<std::string>& Lines();
    static void Clear();

private:
    void Echo(const char* level, const wchar_t* text);

    std::ostream* echo;
    std::mutex echoing;
};

} // namespace tp7xx::exporter
