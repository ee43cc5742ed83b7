#pragma once
// What each path of the exporter answers:
//   /metrics              the fleet from its latest results; no printer is polled for it
//   /probe?target=PRINTER one printer polled now (the multi-target pattern of the SNMP and
//                         blackbox exporters), PRINTER written as on a line of the targets file;
//                         only printers of the configuration may be probed (403 otherwise), or
//                         the exporter would connect wherever a request told it to
//   /                     the status page for people
// Anything else is a 4xx with the reason; nothing a request holds can make it fail.
#include "tools/exporter/core/fleet_state.h"
#include "tools/exporter/http_server.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>

namespace tp7xx::exporter {

// Polls one printer on the calling thread; none when the exporter is stopping. Never raises.
using ProbeFunction = std::function<std::optional<PollOutcome>(const cli::Target&)>;

class ExporterRoutes {
public:
    // At most `maxProbes` run at once; more get 503, so that probes never take every server
    // thread from the scrapes.
    ExporterRoutes(const FleetState& state, ProbeFunction probe, std::size_t maxProbes,
                   std::chrono::milliseconds interval);

    HttpResponse Handle(const HttpRequest& request);

private:
    HttpResponse Probe(const HttpRequest& request);

    const FleetState& state;
    ProbeFunction probe;
    std::size_t maxProbes;
    std::chrono::milliseconds interval;
    std::atomic<std::size_t> probes{0};
};

} // namespace tp7xx::exporter
