#pragma once
// The exporter as a surface of the one-verdict tests: `tp7xx exporter` run in-process with one
// printer, its first poll read from /metrics (whether the printer is up, and the reason its poll
// failed under). Linux only, as the one-verdict table reads the exporter (fakes/http_client.h,
// over Boost.Beast).
#include <string>
#include <vector>

namespace tp7xx::test {

struct ExporterAnswer {
    // The exporter ran: `up`, and the reason label of the failed poll ("refused", ...).
    bool ran = false;
    bool up = false;
    std::string reason;
    // It refused the printer before it started: its exit status and what it said (--json).
    int exitStatus = 0;
    std::string out;
    std::string err;
};

bool ExporterSurfaceRuns();

// `target` are the printer's arguments as the exporter takes them ("--host", "H").
ExporterAnswer AskExporter(const std::vector<std::string>& target);

} // namespace tp7xx::test
