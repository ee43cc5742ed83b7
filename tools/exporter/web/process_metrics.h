#pragma once
// The exporter process's own figures, as Prometheus' client libraries name them (process_*), so
// that the dashboards and alerts made for every exporter work here too. Linux reads /proc/self;
// Windows asks the process APIs. /metrics appends ProcessMetricsText().
#include <cstdint>
#include <string>

namespace tp7xx::exporter::web {

struct ProcessFigures {
    double cpuSeconds = 0; // user and system
    std::uint64_t residentBytes = 0;
    std::uint64_t virtualBytes = 0;
    std::uint64_t openFds = 0;   // descriptors (Windows: handles)
    std::uint64_t maxFds = 0;    // the soft limit (Windows: the system's per-process bound)
    double startTimeSeconds = 0; // Unix time
};

// What the system says now; a figure it cannot say stays 0.
ProcessFigures ReadProcessFigures();

// The families process_cpu_seconds_total, process_resident_memory_bytes,
// process_virtual_memory_bytes, process_open_fds, process_max_fds and process_start_time_seconds
// in the text format, each with its HELP and TYPE lines.
std::string RenderProcessMetrics(const ProcessFigures& figures);

// RenderProcessMetrics(ReadProcessFigures()).
std::string ProcessMetricsText();

} // namespace tp7xx::exporter::web
