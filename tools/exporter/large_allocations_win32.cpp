#include "tools/exporter/large_allocations.h"

namespace tp7xx::exporter {

// The Windows heap gives large blocks back to the system on its own.
void ReturnLargeBlocksToTheSystem() {}

} // namespace tp7xx::exporter
