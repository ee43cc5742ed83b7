/*
 * Lists /proc/self/fd and sorts the numbers, so that two snapshots compare equal whatever order
 * the folder gives them in.
 */
#include "open_handles.h"

#include <dirent.h>

#include <algorithm>
#include <cstdlib>

namespace tp7xx::test {

OpenHandles SnapshotOpenHandles()
{
    OpenHandles descriptors;
    DIR* folder = opendir("/proc/self/fd");
    if (folder == nullptr) {
        ADD_FAILURE() << "cannot list /proc/self/fd";
        return descriptors;
    }
    // The listing takes a descriptor of its own, which is not one the test holds.
    const int own = dirfd(folder);
    while (const dirent* entry = readdir(folder)) {
        if (entry->d_name[0] != '.' && std::atoi(entry->d_name) != own) {
            descriptors.push_back(std::atoi(entry->d_name));
        }
    }
    closedir(folder);
    std::sort(descriptors.begin(), descriptors.end());
    return descriptors;
}

} // namespace tp7xx::test
