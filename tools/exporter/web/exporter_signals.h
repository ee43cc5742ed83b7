#pragma once
// What asks a running exporter to stop or to reload, in one place: signals on POSIX (SIGINT and
// SIGTERM stop it, SIGHUP reloads its files, as for every Prometheus exporter), the console's
// Ctrl-C on Windows, the Windows service manager (windows_service.h), tests and POST /-/reload.
#include "tools/cli/interruption.h"

#include <atomic>

namespace tp7xx::exporter::web {

// Requests to re-read the targets and the web configuration; several before the exporter comes
// round to them make one reload.
class ReloadRequests {
public:
    // Safe from a signal handler and from any thread.
    void Request() { requests.fetch_add(1); }
    // Whether one came since the last call.
    bool Take() { return requests.exchange(0) > 0; }

private:
    std::atomic<int> requests{0};
};

// While it lives, the process's stop and reload signals go to `stop` (its cause: "SIGTERM",
// "SIGINT", "Ctrl-C", ...) and `reload`, instead of ending it. The first stop writes, on standard
// error, that the exporter is stopping and why; a second one ends the process at once (exit 1),
// since whoever asked twice must not be kept waiting.
class ScopedExporterSignals {
public:
    ScopedExporterSignals(cli::Interruption& stop, ReloadRequests& reload);
    ~ScopedExporterSignals();
    ScopedExporterSignals(const ScopedExporterSignals&) = delete;
    ScopedExporterSignals& operator=(const ScopedExporterSignals&) = delete;
};

} // namespace tp7xx::exporter::web
