#pragma once
// Counts the heap allocations made through operator new, per thread, so that a benchmark can
// tell how many one library call makes. Linking allocation_counter.cpp replaces the global
// operator new and delete of the program.
#include <cstdint>

namespace tp7xx::bench {

// Allocations the calling thread has made so far.
std::uint64_t ThreadAllocations();

} // namespace tp7xx::bench
