#include "tools/sim/open_file_limit.h"

#include <sys/resource.h>

namespace tp7xx::sim::program {

void MakeRoomForDescriptors(std::size_t needed)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= needed)
        return;
    // Past the hard limit the bind of the printer that does not fit says so.
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}

} // namespace tp7xx::sim::program
