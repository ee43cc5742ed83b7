#include "tools/sim/open_file_limit.h"

namespace tp7xx::sim::program {

// Winsock has no such limit of its own.
void MakeRoomForDescriptors(std::size_t) {}

} // namespace tp7xx::sim::program
