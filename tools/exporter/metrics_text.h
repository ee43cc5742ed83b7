#pragma once
// The fleet in Prometheus' text format (version 0.0.4): one family at a time, each with its HELP
// and TYPE lines, then one sample per printer. Names follow Prometheus' rules: the tp7xx_ prefix,
// base units (seconds), _total for counters, _info for a text carried as a label, state sets for
// the enumerated fields (one series per state, 1 for the current one). A printer's series carry
// its name (label "printer": the queue name, the address or the device path as written), its
// route ("queue", "host", "device") and the labels of its entry in the targets file.
#include "tools/exporter/core/fleet_state.h"
#include "tools/exporter/core/process_figures.h"

#include <functional>
#include <string>
#include <string_view>

namespace tp7xx::exporter {

constexpr const char* MetricsContentType = "text/plain; version=0.0.4; charset=utf-8";

// Where a text goes as it is written, piece by piece (a compressor), so that it never needs to
// be whole in memory.
using TextSink = std::function<void(std::string_view)>;

// /metrics: every printer's latest results, the exporter's own figures and its process's.
void RenderMetrics(const FleetSnapshot& fleet, const ProcessFigures& process, const TextSink& out);
// The same as one text.
std::string RenderMetrics(const FleetSnapshot& fleet, const ProcessFigures& process);
// /probe: one printer polled just now, without a printer label (the scrape's relabelling names
// the target).
std::string RenderProbe(const PollOutcome& outcome);

} // namespace tp7xx::exporter
