#include "tools/cli/error_text.h"

#include "common/unicode.h"
#include "common/win32_error.h"
#include "lcl/tp_exception.h"

namespace tp7xx::cli {
namespace {

using namespace quor::common;
using quor::lcl::PrinterBuzyException;
using quor::lcl::TPException;

template <class Error>
bool Is(const Exception& error)
{
    return dynamic_cast<const Error*>(&error) != nullptr;
}

// A transport logs the failed system call as "...) failed: TEXT" before it raises with a
// message of its own; TEXT is the reason a person can act on.
std::string SystemReason(const std::vector<std::string>& errorLines)
{
    const std::string marker = " failed: ";
    for (const auto& line : errorLines) {
        const auto at = line.rfind(marker);
        if (at != std::string::npos) {
            return line.substr(at + marker.size());
        }
    }
    return {};
}

// System texts end with a line break on Windows ("Connection refused.\r\n"); an error line is
// one line.
std::string OneLine(std::string text)
{
    for (char& c : text) {
        if (c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '.')) {
        text.pop_back();
    }
    return text;
}

std::string WithSystemReason(const std::string& rawMessage,
                             const std::vector<std::string>& errorLines)
{
    std::string message = OneLine(rawMessage);
    const std::string system = OneLine(SystemReason(errorLines));
    if (system.empty() || message.find(system) != std::string::npos) {
        return message;
    }
    return message + " (" + system + ")";
}

} // namespace

ErrorText DescribeError(const Exception& error, const CliLogSink& log)
{
    return DescribeError(error, log.ErrorLines());
}

ErrorText DescribeError(const Exception& error, const std::vector<std::string>& errorLines)
{
    const std::string message = WithSystemReason(WideToUtf8(error.Message()), errorLines);
    if (Is<PrinterBuzyException>(error)) {
        return {"another program is talking to the printer (its access lock stayed taken for 5 s)",
                "wait until the other program is done (a print job, a firmware update), then try "
                "again"};
    }
    if (Is<PrintDeviceConnectionException>(error)) {
        return {"cannot connect: " + message,
                "check that the printer is switched on and connected, and the address or device "
                "path"};
    }
    if (Is<PrintDeviceReadException>(error)) {
        return {"the printer did not answer: " + message,
                "switch the printer off and on; if a firmware update was cut short, send it again"};
    }
    if (Is<PrintDeviceWriteException>(error)) {
        return {"sending to the printer failed: " + message,
                "check the cable or the network, and that the printer is on"};
    }
    if (Is<TPException>(error)) {
        return {"the printer took only part of a command: " + message,
                "switch the printer off and on and try again"};
    }
    if (Is<WinExceptionBase>(error)) {
        return {"the system refused: " + message, "run the command again with --verbose"};
    }
    return {message, "run the command again with --verbose"};
}

} // namespace tp7xx::cli
