#include "fakes/tools/exporter_surface.h"

namespace tp7xx::test {

// The exporter's tests speak HTTP on Linux only.
bool ExporterSurfaceRuns() { return false; }

ExporterAnswer AskExporter(const std::vector<std::string>& /*target*/) { return {}; }

} // namespace tp7xx::test
