/*
 * Routes SIGINT, SIGTERM and SIGHUP to the two objects given to ScopedExporterSignals. A handler
 * receives only the signal's number, so it finds them through file-level pointers; these hold one
 * pair, so only one ScopedExporterSignals may live at a time.
 */
#include "tools/exporter/web/exporter_signals.h"

#include <unistd.h>

#include <csignal>
#include <cstring>

namespace tp7xx::exporter::web {
namespace {

cli::Interruption* stopTarget = nullptr;
ReloadRequests* reloadTarget = nullptr;
struct sigaction previousInt;
struct sigaction previousTerm;
struct sigaction previousHup;

void Say(const char* text)
{
    const ssize_t ignored = write(STDERR_FILENO, text, std::strlen(text));
    static_cast<void>(ignored);
}

void OnSignal(int signal)
{
    // Only async-signal-safe calls here.
    if (signal == SIGHUP) {
        if (reloadTarget != nullptr) {
            reloadTarget->Request();
        }
        return;
    }
    if (stopTarget == nullptr) {
        return;
    }
    const bool term = signal == SIGTERM;
    stopTarget->Request(term ? "SIGTERM" : "SIGINT");
    if (stopTarget->Requests() == 1) {
        Say(term ? "tp7xx exporter: SIGTERM: stopping\n"
                 : "\ntp7xx exporter: Ctrl-C: stopping (a USB poll under way ends within its own "
                   "bounds); press Ctrl-C again to stop at once\n");
    } else {
        Say("tp7xx exporter: stopped at once\n");
        // Unlike exit, _exit may be called from a handler: it runs no destructors or atexit
        // functions.
        _exit(1);
    }
}

} // namespace

ScopedExporterSignals::ScopedExporterSignals(cli::Interruption& stop, ReloadRequests& reload)
{
    // Set before the handlers are installed, so the first signal already finds its target.
    stopTarget = &stop;
    reloadTarget = &reload;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &previousInt);
    sigaction(SIGTERM, &action, &previousTerm);
    sigaction(SIGHUP, &action, &previousHup);
}

ScopedExporterSignals::~ScopedExporterSignals()
{
    // The former actions return before the pointers are cleared, so later signals no longer reach
    // OnSignal.
    sigaction(SIGINT, &previousInt, nullptr);
    sigaction(SIGTERM, &previousTerm, nullptr);
    sigaction(SIGHUP, &previousHup, nullptr);
    stopTarget = nullptr;
    reloadTarget = nullptr;
}

} // namespace tp7xx::exporter::web
