#pragma once
// The fleet in Prometheus' text format (version 0.0.4): one family at a time, each with its HELP
// and TYPE lines, then one sample per printer. Names follow Prometheus' rules: the tp7xx_ prefix,
// base units (seconds), _total for counters, _info for a text carried as a label, state sets for
// the enumerated fields (one series per state, 1 for the current one). A printer's series carry
// its canonical text (label "printer") and the labels of its line in the targets file.
#include "tools/exporter/core/fleet_state.h"

#include <string>

namespace tp7xx::exporter {

constexpr const char* MetricsContentType = "text/plain; version=0.0.4; charset=utf-8";

// The label names the exporter sets itself; a targets file may not use them.
bool IsExporterLabel(const std::string& name);

// /metrics: every printer's latest results and the exporter's own figures.
std::string RenderMetrics(const FleetSnapshot& fleet);
// /probe: one printer polled just now, without a printer label (the scrape's relabelling names
// the target).
std::string RenderProbe(const PollOutcome& outcome);

} // namespace tp7xx::exporter
