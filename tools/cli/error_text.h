#pragma once
// What people are told when the library raises: what went wrong in their words, and what to try.
// The library's class names and internal object names (the lock's event name, the raising
// function) stay in its own log lines, which --verbose shows.
#include "common/exception.h"
#include "tools/cli/cli_log_sink.h"

#include <string>

namespace tp7xx::cli {

struct ErrorText {
    std::string reason; // "cannot connect: Connection refused"
    std::string hint;   // "check that the printer is on ..."
};

// `log` holds the library's error lines since the operation began; the system's own reason for
// a failed call is taken from them when the error's message does not carry it.
ErrorText DescribeError(const quor::common::Exception& error, const CliLogSink& log);

// The same for a reason in the C API's currency (a tp7xx_result code and its message), as the
// fleet engine gives it: the message says what happened, the code decides what to try.
ErrorText DescribeResult(int code, const std::string& message);

} // namespace tp7xx::cli
