#pragma once
// Every diagnostic line of the library goes through these three functions. The library registers
// no sink of its own: where a line ends up is decided by whoever registers an ILogger.
//
// Formats use the Microsoft meaning of the directives on every platform: "%s" takes a wide
// string, "%d"/"%i" a signed 32-bit integer, "%x" an unsigned one. A text that is already
// complete is logged through "%s", never as the format itself.
#include <cstddef>

namespace quor::common {

class ILogger {
public:
    // The text is valid only for the duration of the call; a sink that keeps it copies it.
    virtual void WriteError(const wchar_t* text) = 0;
    virtual void WriteWarning(const wchar_t* text) = 0;
    virtual void WriteInformation(const wchar_t* text) = 0;
    virtual ~ILogger() = default;
};

namespace Log {

// One line is at most this many characters; longer expansions are cut.
constexpr std::size_t MaxLineLength = 4095;

void LogError(const wchar_t* format, ...);
void LogWarning(const wchar_t* format, ...);
void LogInformation(const wchar_t* format, ...);

// The sink list is not locked: register sinks before the library is used and remove them after
// its last use. A sink added twice receives every line twice; one removal removes all entries.
void AddLogger(ILogger* logger);
void RemoveLogger(ILogger* logger);

} // namespace Log
} // namespace quor::common
