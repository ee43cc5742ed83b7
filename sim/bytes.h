#pragma once
// The simulator's byte strings: what arrives, what is answered, what is kept.
#include <cstdint>
#include <vector>

namespace tp7xx::sim {

using Bytes = std::vector<std::uint8_t>;

} // namespace tp7xx::sim
