#pragma once
// The reload of the exporter's printers (SIGHUP, the service's reload, POST /-/reload): the
// targets file read anew and applied to the polls. Printers that stay keep their counters, new
// ones are polled from now, gone ones no more. A bad file changes nothing: the printers stay as
// they were, the reason is logged and kept for the metrics
// (tp7xx_exporter_config_last_reload_successful 0) until a reload succeeds.
#include "tools/exporter/core/fleet_poller.h"
#include "tools/exporter/core/targets_config.h"

#include <functional>
#include <mutex>
#include <string>

namespace tp7xx::exporter {

// A line for the exporter's log (standard error); called from the reloading thread.
using LogFunction = std::function<void(const std::string&)>;

class Reloader {
public:
    // All three outlive the reloader.
    Reloader(const TargetsConfig& config, FleetPoller& poller, FleetState& state, LogFunction log);

    // True when the new configuration was applied; false with the reason in `why` otherwise.
    // One reload at a time, from any thread.
    bool Reload(std::string* why = nullptr);

private:
    const TargetsConfig& config;
    FleetPoller& poller;
    FleetState& state;
    LogFunction log;
    std::mutex reloading;
};

} // namespace tp7xx::exporter
