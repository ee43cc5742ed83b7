#include "tools/exporter/failure_reason.h"

#include "common/unicode.h"
#include "common/win32_error.h"
#include "lcl/tp_exception.h"
#include "tools/cli/error_text.h"

#include <algorithm>

namespace tp7xx::exporter {
namespace {

using namespace quor::common;

template <class Error>
bool Is(const Exception& error)
{
    return dynamic_cast<const Error*>(&error) != nullptr;
}

// The system's text for an error as the tool shows it: one line, no closing full stop.
std::string SystemText(int code)
{
    std::string text = WideToUtf8(ErrorAsString(code));
    std::replace(text.begin(), text.end(), '\r', ' ');
    std::replace(text.begin(), text.end(), '\n', ' ');
    while (!text.empty() && (text.back() == ' ' || text.back() == '.')) {
        text.pop_back();
    }
    return text;
}

// Whether the reason names this system error, by its text or, where the system has no text
// for it, by the number the transport then gives.
bool Names(const std::string& reason, int code)
{
    const std::string text = SystemText(code);
    return (!text.empty() && reason.find(text) != std::string::npos) ||
           reason.find("socket error " + std::to_string(code)) != std::string::npos;
}

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

Reason ReasonOf(const Exception& error, const std::string& text)
{
    const SystemErrors& system = TheSystemErrors();
    if (Is<quor::lcl::PrinterBuzyException>(error)) {
        return Reason::Busy;
    }
    // The USB transport says a time-out in words.
    if (Names(text, system.timedOut) || EndsWith(text, ", timeout")) {
        return Reason::Timeout;
    }
    if (Is<PrintDeviceConnectionException>(error)) {
        if (Names(text, system.refused)) {
            return Reason::Refused;
        }
        const bool missing = std::any_of(system.notFound.begin(), system.notFound.end(),
                                         [&text](int code) { return Names(text, code); });
        return missing ? Reason::NotFound : Reason::Connect;
    }
    if (Is<PrintDeviceReadException>(error) || Is<PrintDeviceWriteException>(error) ||
        Is<quor::lcl::TPException>(error)) {
        return Reason::Io;
    }
    return Reason::Other;
}

} // namespace

Failure ClassifyFailure(const Exception& error, const std::vector<std::string>& errorLines)
{
    Failure failure;
    failure.text = cli::DescribeError(error, errorLines).reason;
    failure.reason = ReasonOf(error, failure.text);
    return failure;
}

} // namespace tp7xx::exporter
