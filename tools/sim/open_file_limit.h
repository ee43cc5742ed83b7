#pragma once
// A fleet keeps a listener per printer and a connection per exchange in flight: more
// descriptors than a process may open by default on Linux (often 1024).
#include <cstddef>

namespace tp7xx::sim::program {

// Raises the process's own limit on open descriptors as far as the system allows, when
// `needed` would not fit below it. Nothing to do on Windows.
void MakeRoomForDescriptors(std::size_t needed);

} // namespace tp7xx::sim::program
