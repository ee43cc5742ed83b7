#pragma once
// The benchmark program's sections. Each adds its rows to the table and may add notes (a
// breakdown, a count) printed below it.
#include "bench/harness.h"

#include <string>
#include <vector>

namespace tp7xx::bench {

struct Context {
    Table table;
    std::vector<std::string> notes;
    // Quick runs: fewer rounds, for a smoke test of the benchmark itself.
    bool quick = false;

    int Rounds(int full) const { return quick ? (full < 3 ? full : 3) : full; }
};

void RunTransferBenchmarks(Context& context);
void RunStatusBenchmarks(Context& context);
// The fleet: the engine against an epoll floor at 100 to 4000 printers, silent printers, the
// descriptor limit; and 64 printers polled by 16 threads through the device class.
void RunFleetBenchmarks(Context& context);
void RunThreadFleetBenchmarks(Context& context);
void RunToolBenchmarks(Context& context);
// tp7xx exporter at 1000 and 4000 printers: probes, scrapes, memory, the page.
void RunExporterBenchmarks(Context& context);
// Processes from spawn to exit: tp7xx --version and status --host, and Python's import and one
// status, each against a process that does only the work itself.
void RunStartupBenchmarks(Context& context);

// The traced side of the system-call counts: `count WHAT N [ARGUMENTS]` makes N calls of the
// path and nothing else. Returns the exit status.
int RunCount(const std::vector<std::string>& arguments);
// `count read-file N PATH`: the tool's reading of an input file, N times.
int RunReadFileCount(const std::string& path, int calls);
// `lock-time PRINTERS LIMIT ROUNDS HELD`: under a soft descriptor limit of LIMIT (0: as it is),
// with HELD other printers' locks held, the median seconds per uncontended lock and release of
// PRINTERS printers taken in turn, printed.
int RunLockTime(const std::vector<std::string>& arguments);

} // namespace tp7xx::bench
