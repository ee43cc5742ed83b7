#include "tools/shared/device_path.h"

namespace tp7xx::cli {

// Device interface paths and the simulator's pipes cannot be looked at without opening them (a
// pipe would lose an instance to the look); the transport opens them as devices only.
void CheckDevicePath(const std::string& /*path*/) {}

} // namespace tp7xx::cli
