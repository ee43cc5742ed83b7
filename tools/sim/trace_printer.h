#pragma once
// --trace: one line per frame as it happens, written whole so lines of two connections do not mix.
#include "sim/engine.h"

#include <string>

namespace tp7xx::sim::program {

std::string FormatTrace(const TraceEvent& event);
void PrintLine(const std::string& line);

} // namespace tp7xx::sim::program
