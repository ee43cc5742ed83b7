#include "tools/cli/error_text.h"

#include "common/descriptor_limit.h"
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
std::string SystemReason(const CliLogSink& log)
{
    const std::string marker = " failed: ";
    for (const auto& line : log.ErrorLines()) {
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
    // Breaks become spaces first, so that words around an inner break stay apart and a final break
    // falls to the trimming below. "Connection refused.\r\n" ends as "Connection refused", without
    // the stop, so that more text can follow it.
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

std::string WithSystemReason(const std::string& rawMessage, const CliLogSink& log)
{
    std::string message = OneLine(rawMessage);
    const std::string system = OneLine(SystemReason(log));
    if (system.empty() || message.find(system) != std::string::npos) {
        return message;
    }
    return message + " (" + system + ")";
}

} // namespace

ErrorText DescribeError(const Exception& error, const CliLogSink& log)
{
    const std::string message = WithSystemReason(WideToUtf8(error.Message()), log);
    if (Is<PrinterBuzyException>(error)) {
        return {"another program is talking to the printer (its access lock stayed taken for 5 s)",
                "wait until the other program is done (a print job, a firmware update), then try "
                "again"};
    }
    if (Is<PrintDeviceConnectionException>(error) && MentionsDescriptorLimit(error.Message())) {
        return {"cannot open a connection: " + message,
                "raise the limit of open files (ulimit -n, LimitNOFILE= for a service), or poll "
                "fewer printers at once"};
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

ErrorText DescribeResult(int code, const std::string& message)
{
    // The numbers of tp7xx_result (native/export/tp7xx.h).
    switch (code) {
    case -2:
        return {message, "check the name: 'tp7xx list --all' shows the queues the spooler knows"};
    case -3:
        return {message, "wait until the other program is done (a print job, a firmware update), "
                         "then try again"};
    case -4:
    case -5:
        return {message, "check that the printer is switched on and connected, and the address or "
                         "device path"};
    case -6:
        return {message, "switch the printer off and on; check the cable or the network"};
    case -10:
        if (message.find("descriptor limit") != std::string::npos) {
            return {message, "raise the limit of open files (ulimit -n, LimitNOFILE=)"};
        }
        return {message, "run the command again with --verbose"};
    default:
        return {message, "run the command again with --verbose"};
    }
}

} // namespace tp7xx::cli
