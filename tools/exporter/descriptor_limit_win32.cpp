#include "tools/exporter/descriptor_limit.h"

namespace tp7xx::exporter {

// Windows has no per-process soft limit on handles or sockets to raise.
std::string RaiseDescriptorLimit() { return {}; }

} // namespace tp7xx::exporter
