/*
 * Turns one reading of the process's figures into Prometheus' text format. RenderProcessMetrics
 * works from the figures it is given alone, so it can be run on fixed numbers; ProcessMetricsText
 * hands it a new reading at each call.
 */
#include "tools/exporter/web/process_metrics.h"

#include <cstdio>

namespace tp7xx::exporter::web {
namespace {

void Family(std::string& text, const char* name, const char* type, const char* help,
            const std::string& value)
{
    // Nothing is escaped, so the help text must hold no backslash or line break. The last newline
    // lets the next family be appended directly.
    text += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n" +
            name + " " + value + "\n";
}

std::string Decimal(double value)
{
    // Fixed notation avoids an exponent for large Unix times: 1.5 gives "1.500000". snprintf cuts
    // a longer text to the buffer.
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", value);
    return text;
}

} // namespace

std::string RenderProcessMetrics(const ProcessFigures& figures)
{
    std::string text;
    Family(text, "process_cpu_seconds_total", "counter",
           "Total user and system CPU time spent in seconds.", Decimal(figures.cpuSeconds));
    Family(text, "process_open_fds", "gauge", "Number of open file descriptors.",
           std::to_string(figures.openFds));
    Family(text, "process_max_fds", "gauge", "Maximum number of open file descriptors.",
           std::to_string(figures.maxFds));
    Family(text, "process_virtual_memory_bytes", "gauge", "Virtual memory size in bytes.",
           std::to_string(figures.virtualBytes));
    Family(text, "process_resident_memory_bytes", "gauge", "Resident memory size in bytes.",
           std::to_string(figures.residentBytes));
    Family(text, "process_start_time_seconds", "gauge",
           "Start time of the process since unix epoch in seconds.",
           Decimal(figures.startTimeSeconds));
    return text;
}

std::string ProcessMetricsText() { return RenderProcessMetrics(ReadProcessFigures()); }

} // namespace tp7xx::exporter::web
