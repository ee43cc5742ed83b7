#pragma once
// One printer asked through every surface that reports a failure: the tool's status, its doctor,
// its watch (one poll on the fleet engine) and the C API (tp7xx_open_* and
// tp7xx_read_status_info). The tests of the reasons compare their codes and texts for the same
// fault.
#include "tools/cli/cli.h"

#include <functional>
#include <string>
#include <vector>

namespace quor::lcl {
class ISetupApi;
}

namespace tp7xx::test {

struct SurfaceAnswer {
    int code = 0;     // the library's result code; 0 for a record
    std::string text; // the reason as the surface gives it
    std::string hint; // the tool's "try" (empty for the C API)
    std::string step; // doctor's failed step
};

struct Surfaces {
    SurfaceAnswer status;
    SurfaceAnswer doctor;
    SurfaceAnswer watch;
    SurfaceAnswer capi;
};

enum class TargetKind { Queue, Host, Device };

// A queue is asked over its network route (status and watch with --network; the C API takes the
// route its port gives). `beforeEach` runs before each surface is asked (a stand-in printer that serves one
// connection at a time).
Surfaces AskEverySurface(
    TargetKind kind, const std::string& name, const std::function<void()>& beforeEach = [] {},
    quor::lcl::ISetupApi* setupApi = nullptr);

// Every surface gave `code` and a reason that holds `reason`, doctor failed at `doctorStep`, watch
// gave doctor's very reason, and the tool's status, doctor and watch gave the same advice.
void ExpectSameReason(const Surfaces& surfaces, int code, const std::string& doctorStep,
                      const std::string& reason);

// Each surface a user meets one printer's fault on, one at a time: the tool's status (--json),
// watch (one poll on the fleet engine), the C API's single call (tp7xx_open_* and
// tp7xx_read_status_info), the C API's fleet (one round of tp7xx_fleet_poll, its result as it
// gives it) and the Python package's Printer and Fleet (a python3 process over this
// build's library), and the exporter's metrics (its first poll: up, and the reason label of a
// failure). A target that a surface refuses as no printer (a text that is no address) answers
// with the refusal's code and reason; a record, with code 0.
enum class Surface {
    ToolStatus,
    ToolWatch,
    CapiCall,
    CapiFleet,
    PythonPrinter,
    PythonFleet,
    Exporter
};
// The exporter's answer for a printer that is down: its metrics carry no code, only the reason
// label (in the text).
constexpr int ExporterDown = -1000;

std::string SurfaceName(Surface surface);
SurfaceAnswer Ask(Surface surface, TargetKind kind, const std::string& name,
                  quor::lcl::ISetupApi* setupApi = nullptr);
// The surfaces this build can ask: the Python package only where it runs with this build's
// library, the exporter only where its tests speak HTTP (both Linux).
std::vector<Surface> EverySurface();
// Every one of them gave `code` and a reason that holds `reason` for the target, and the
// exporter, whose metrics know no code, the reason label `exporterReason` (a record: up);
// beforeEach runs before each is asked (a stand-in that serves one connection at a time).
void ExpectOneVerdict(
    TargetKind kind, const std::string& target, int code, const std::string& reason,
    const std::string& exporterReason, const std::function<void()>& beforeEach = [] {});

} // namespace tp7xx::test
