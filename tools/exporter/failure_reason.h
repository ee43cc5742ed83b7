#pragma once
// Which of the exporter's few reasons a failed poll counts under, and the tool's text for it.
#include "common/exception.h"
#include "tools/exporter/poll_outcome.h"

#include <string>
#include <vector>

namespace tp7xx::exporter {

struct Failure {
    Reason reason = Reason::Other;
    std::string text;
};

// `errorLines` are the library's error lines of the failed call (they hold the system's reason).
Failure ClassifyFailure(const quor::common::Exception& error,
                        const std::vector<std::string>& errorLines);

// The system's error numbers a reason is told by, on this system.
struct SystemErrors {
    int refused;
    int timedOut;
    std::vector<int> notFound;
};
const SystemErrors& TheSystemErrors();

} // namespace tp7xx::exporter
