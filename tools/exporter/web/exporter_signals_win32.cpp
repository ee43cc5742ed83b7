// Windows has no SIGHUP: a console exporter reloads through POST /-/reload, a service through
// the service manager (windows_service.h). Ctrl-C, Ctrl-Break and closing the console stop it.
#include "tools/exporter/web/exporter_signals.h"

#include <windows.h>

#include <cstring>

namespace tp7xx::exporter::web {
namespace {

cli::Interruption* stopTarget = nullptr;

void Say(const char* text)
{
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(std::strlen(text)), &written,
              nullptr);
}

BOOL WINAPI OnConsoleEvent(DWORD event)
{
    if (stopTarget == nullptr) {
        return FALSE;
    }
    const bool close =
        event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
    stopTarget->Request(close ? "the console closing" : "Ctrl-C");
    if (stopTarget->Requests() == 1) {
        Say(close ? "tp7xx exporter: the console is closing: stopping\n"
                  : "\ntp7xx exporter: Ctrl-C: stopping (a USB poll under way ends within its "
                    "own bounds); press Ctrl-C again to stop at once\n");
    } else {
        Say("tp7xx exporter: stopped at once\n");
        ExitProcess(1);
    }
    return TRUE;
}

} // namespace

ScopedExporterSignals::ScopedExporterSignals(cli::Interruption& stop, ReloadRequests&)
{
    stopTarget = &stop;
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

ScopedExporterSignals::~ScopedExporterSignals()
{
    SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
    stopTarget = nullptr;
}

} // namespace tp7xx::exporter::web
