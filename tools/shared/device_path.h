#pragma once
// A --device path is checked before anything is opened: a regular file or a folder named by
// mistake is wrong usage (exit 2), told as such, and stays untouched. A path that does not exist
// is left to the transport, which says the printer cannot be reached (it may be unplugged).
#include <string>

namespace tp7xx::cli {

// Raises UsageError for a path that exists and is no device, and on Linux for the kernel's
// memory devices (/dev/zero and its kind), which no printer is.
void CheckDevicePath(const std::string& path);

} // namespace tp7xx::cli
