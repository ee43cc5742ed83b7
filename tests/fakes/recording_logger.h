/*
 * Log calls arrive through the three Write overrides, which append to one vector in call order.
 * The accessors filter that vector by level, or a test compares it whole through LogLine's
 * equality. Clear empties it without touching the registration, so recording goes on. PrintTo is
 * what GoogleTest calls to show a line when such a comparison fails.
 */
#pragma once
// A log sink for tests: registers itself for its lifetime and keeps every line with its level.
#include "common/log.h"
#include "common/unicode.h"

#include <ostream>

#include <string>
#include <vector>

namespace tp7xx::test {

enum class Level { Error, Warning, Information };

struct LogLine {
    Level level;
    std::wstring text;
    bool operator==(const LogLine& other) const
    {
        return level == other.level && text == other.text;
    }
};

// Readable failures: the level and the text.
inline void PrintTo(const LogLine& line, std::ostream* out)
{
    // Indexed by the enum's value, so the order must match Level: Warning is 1 and prints as
    // "warning". A level added to the enum needs an entry here.
    static const char* const levels[] = {"error", "warning", "information"};
    *out << levels[static_cast<int>(line.level)] << " \"" << quor::common::WideToUtf8(line.text)
         << "\"";
}

class RecordingLogger : public quor::common::ILogger {
public:
    RecordingLogger() { quor::common::Log::AddLogger(this); }
    ~RecordingLogger() override { quor::common::Log::RemoveLogger(this); }
    // The log is given this object's address, so a copy would not be registered, and its
    // destructor would ask to remove an address never added.
    RecordingLogger(const RecordingLogger&) = delete;
    RecordingLogger& operator=(const RecordingLogger&) = delete;

    void WriteError(const wchar_t* text) override { lines.push_back({Level::Error, text}); }
    void WriteWarning(const wchar_t* text) override { lines.push_back({Level::Warning, text}); }
    void WriteInformation(const wchar_t* text) override
    {
        lines.push_back({Level::Information, text});
    }

    // Texts of one level, in order.
    std::vector<std::wstring> Texts(Level level) const
    {
        std::vector<std::wstring> result;
        for (const auto& line : lines) {
            if (line.level == level) {
                result.push_back(line.text);
            }
        }
        return result;
    }
    std::vector<std::wstring> Errors() const { return Texts(Level::Error); }
    std::vector<std::wstring> Warnings() const { return Texts(Level::Warning); }
    std::vector<std::wstring> Informations() const { return Texts(Level::Information); }
    void Clear() { lines.clear(); }

    std::vector<LogLine> lines;
};

} // namespace tp7xx::test
