#pragma once
// A reason in the engine's currency (see poll_result.h), made from an error the library raised
// on the pool (a USB exchange, a lookup, the lock) or found by the loop itself.
#include "common/exception.h"
#include "fleet/poll_result.h"

#include <string>

namespace quor::fleet {

struct Failure {
    ResultCode code = ResultCode::Internal;
    std::string message;
};

// The code the C API gives the same error, and the error's message in one line, after words that
// say which step failed ("cannot connect: Connection refused").
Failure FailureOf(const common::Exception& error);

// The system's text for an error number, in one line, never empty.
std::string SystemText(int error);

} // namespace quor::fleet
