#pragma once
// The exporter process's own figures (CPU time, memory, descriptors, start), which the metrics
// give as Prometheus' client libraries name them (process_*), so that the dashboards and alerts
// made for every exporter work here too. Linux reads /proc/self; Windows asks the process APIs.
#include <cstdint>

namespace tp7xx::exporter {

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

} // namespace tp7xx::exporter
