#include "tools/shared/descriptor_limit.h"

namespace tp7xx::tools {

// Windows has no per-process soft limit on handles or sockets to raise.
std::string RaiseDescriptorLimit() { return {}; }

} // namespace tp7xx::tools
