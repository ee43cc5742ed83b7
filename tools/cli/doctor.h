#pragma once
// tp7xx doctor: walks the route to one printer the way the library walks it, step by step, and
// stops at the first step that fails, saying what failed, why, and what to try. The printer
// access lock is taken with no wait (a held lock is a finding, not something to wait for) and
// kept for the connection and the status exchange, so the check never talks to a printer
// another program is talking to.
#include "tools/cli/commands.h"

#include <string>
#include <vector>

namespace tp7xx::cli {

struct DoctorStep {
    std::string step; // "queue", "route", "port-address", ...
    bool ok = false;
    std::string detail; // what was found, or what failed
    std::string why;    // failed steps only
    std::string hint;   // failed steps only: what to try
    int code = 0;       // failed steps only: the library's result code for the failure
};

// The steps walked, the last one failed unless all passed.
std::vector<DoctorStep> DiagnoseRoute(Context& context, const Target& target);

// Returns the exit status: 0 when every step passed.
int Doctor(Context& context, Target target, const std::vector<std::string>& positionals);

} // namespace tp7xx::cli
