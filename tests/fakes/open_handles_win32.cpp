/*
 * Opens 64 events before closing the first, because a value freed early would be handed out again
 * and fill several places.
 */
#include "open_handles.h"

#include <windows.h>

namespace tp7xx::test {

OpenHandles SnapshotOpenHandles()
{
    std::vector<HANDLE> probes;
    for (int i = 0; i < 64; ++i) {
        probes.push_back(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    }
    OpenHandles values;
    for (HANDLE probe : probes) {
        values.push_back(reinterpret_cast<std::intptr_t>(probe));
        CloseHandle(probe);
    }
    return values;
}

} // namespace tp7xx::test
