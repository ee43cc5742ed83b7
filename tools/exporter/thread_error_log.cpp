/*
 * Receives the library's log lines, keeps the errors in a list per thread and can echo every level
 * to a stream. The list needs no lock because only its own thread touches it; the shared stream is
 * guarded by a mutex.
 */
#include "tools/exporter/thread_error_log.h"

#include "common/unicode.h"

namespace tp7xx::exporter {
namespace {

// A poll that fails logs a few lines; a bound keeps a thread that is never cleared from
// growing.
constexpr std::size_t MaxKeptLines = 64;

std::vector<std::string>& ThreadLines()
{
    thread_local std::vector<std::string> lines;
    return lines;
}

} // namespace

ThreadErrorLog::ThreadErrorLog(std::ostream* echo) : echo(echo)
{
    quor::common::Log::AddLogger(this);
}

ThreadErrorLog::~ThreadErrorLog() { quor::common::Log::RemoveLogger(this); }

void ThreadErrorLog::WriteError(const wchar_t* text)
{
    auto& lines = ThreadLines();
    // Once 64 lines are kept, later ones are dropped until Clear, though they are still echoed.
    if (lines.size() < MaxKeptLines) {
        lines.push_back(quor::common::WideToUtf8(text));
    }
    Echo("error", text);
}

void ThreadErrorLog::WriteWarning(const wchar_t* text) { Echo("warning", text); }

void ThreadErrorLog::WriteInformation(const wchar_t* text) { Echo("info", text); }

const std::vector<std::string>& ThreadErrorLog::Lines() { return ThreadLines(); }

void ThreadErrorLog::Clear() { ThreadLines().clear(); }

void ThreadErrorLog::Echo(const char* level, const wchar_t* text)
{
    if (echo == nullptr) {
        return;
    }
    // Built before the lock is taken, so other threads wait only for the write.
    const std::string line = "[" + std::string(level) + "] " + quor::common::WideToUtf8(text);
    const std::lock_guard<std::mutex> hold(echoing);
    *echo << line << '\n' << std::flush;
}

} // namespace tp7xx::exporter
