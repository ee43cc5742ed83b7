#pragma once
// The one reload of the exporter (SIGHUP, the Windows service's PARAMCHANGE, POST /-/reload):
// the targets file read anew and applied to the polls, and with it what a front reads of its
// own (the HTTP server's web configuration). Printers that stay keep their counters, new ones
// are polled from now, gone ones no more. A bad file changes nothing, neither the printers nor
// the front's part: the reason is logged and kept for the metrics
// (tp7xx_exporter_config_last_reload_successful 0) until a reload succeeds.
#include "tools/exporter/core/fleet_poller.h"
#include "tools/exporter/core/targets_config.h"

#include <functional>
#include <mutex>
#include <string>

namespace tp7xx::exporter {

// A line for the exporter's log (standard error); called from the reloading thread.
using LogFunction = std::function<void(const std::string&)>;

// A front's own configuration read anew (the web configuration): raises std::exception with the
// reason and changes nothing, or returns what puts it in force once the targets have been
// applied (which does not fail).
using FrontReload = std::function<std::function<void()>()>;

class Reloader {
public:
    // All three outlive the reloader; `front` may be empty.
    Reloader(const TargetsConfig& config, FleetPoller& poller, FleetState& state, LogFunction log,
             FrontReload front = {});

    // True when the new configuration was applied; false with the reason in `why` otherwise.
    // One reload at a time, from any thread.
    bool Reload(std::string* why = nullptr);

private:
    const TargetsConfig& config;
    FleetPoller& poller;
    FleetState& state;
    LogFunction log;
    FrontReload front;
    std::mutex reloading;
};

} // namespace tp7xx::exporter
