#include "tools/sim/stop_request.h"

#include <atomic>
#include <csignal>
#include <windows.h>

namespace tp7xx::sim::program {
namespace {

std::atomic<bool> requested{false};

BOOL WINAPI OnConsoleEvent(DWORD)
{
    requested = true;
    return TRUE; // handled: the main loop shuts the servers down and returns
}

void OnSignal(int) { requested = true; }

} // namespace

void InstallStopHandlers()
{
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
}

bool StopRequested() { return requested; }

} // namespace tp7xx::sim::program
