#include "tools/exporter/large_allocations.h"

#include <malloc.h>

namespace tp7xx::exporter {

void ReturnLargeBlocksToTheSystem()
{
    // glibc's default starting threshold; setting it at all keeps it from moving.
    constexpr int Threshold = 128 * 1024;
    mallopt(M_MMAP_THRESHOLD, Threshold);
}

} // namespace tp7xx::exporter
