// From the process APIs: GetProcessTimes (CPU, start), GetProcessMemoryInfo (working set as the
// resident size, private bytes as the virtual), GetProcessHandleCount, as Prometheus' client
// libraries read them on Windows.
#include "tools/exporter/core/process_figures.h"

#include <windows.h>
#include <psapi.h>

namespace tp7xx::exporter {
namespace {

std::uint64_t Ticks(const FILETIME& time)
{
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// Windows' bound on one process's handles.
constexpr std::uint64_t MaxHandles = 16 * 1024 * 1024;
// 100 ns ticks from 1601 to 1970.
constexpr std::uint64_t UnixEpochTicks = 116444736000000000ULL;

} // namespace

ProcessFigures ReadProcessFigures()
{
    ProcessFigures figures;
    HANDLE self = GetCurrentProcess();
    FILETIME created{};
    FILETIME exited{};
    FILETIME kernel{};
    FILETIME user{};
    if (GetProcessTimes(self, &created, &exited, &kernel, &user)) {
        figures.cpuSeconds = static_cast<double>(Ticks(kernel) + Ticks(user)) / 1e7;
        figures.startTimeSeconds = static_cast<double>(Ticks(created) - UnixEpochTicks) / 1e7;
    }
    PROCESS_MEMORY_COUNTERS_EX memory{};
    if (GetProcessMemoryInfo(self, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory),
                             sizeof memory)) {
        figures.residentBytes = memory.WorkingSetSize;
        figures.virtualBytes = memory.PrivateUsage;
    }
    DWORD handles = 0;
    if (GetProcessHandleCount(self, &handles)) {
        figures.openFds = handles;
    }
    figures.maxFds = MaxHandles;
    return figures;
}

} // namespace tp7xx::exporter
