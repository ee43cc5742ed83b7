#pragma once
// What each path of the exporter answers:
//   /metrics              the fleet from its latest results, rendered once a round and shared
//                         by every scraper, gzip for a scraper that takes it (Prometheus), else
//                         inflated as it is sent; no printer is polled for it
//   /probe?target=PRINTER one printer's status now (the multi-target pattern of the SNMP and
//                         blackbox exporters) within the scrape's time-out
//                         (X-Prometheus-Scrape-Timeout-Seconds less the offset); PRINTER as
//                         written in the targets file, or the bare queue name, address or device
//                         path. Only configured printers may be probed, or the exporter would
//                         connect wherever a request told it to: the allow-list comes first, and
//                         every other target gets the same 403
//   /                     the status page for people (?q= filters, ?group= groups)
//   /-/healthy            200 while the exporter runs
//   /-/ready              200 once every printer has had its first poll, 503 before
//   /-/reload             POST: the targets file and the web configuration read anew (200,
//                         or 500 with the reason; everything stays as it was then)
// Anything else is a 4xx with the reason; nothing a request holds can make it fail. What is
// ready (a made exposition, a probe's fresh result, the health) is answered on the calling
// thread (the server's I/O thread); a probe waits on no thread; what takes time (a new
// exposition, the page, a reload) goes to the server's worker threads.
#include "tools/exporter/core/fleet_state.h"
#include "tools/exporter/exposition_cache.h"
#include "tools/exporter/http_server.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tp7xx::exporter {

// Calls `done` once with the printer's status by the deadline (Prober::Probe), none when the
// exporter is stopping; from any thread.
using ProbeFunction = std::function<void(PrinterId, SteadyClock::time_point deadline,
                                         std::function<void(std::optional<PollOutcome>)> done)>;
// Reloads the configuration (Reloader::Reload); false with the reason.
using ReloadFunction = std::function<bool(std::string& why)>;

struct RouteOptions {
    std::chrono::milliseconds interval{5000};
    // At most this many probes at once; more get 503, so that no flood of probes can make the
    // engine poll every printer at once.
    std::size_t maxProbes = 64;
    // Taken from the scrape's time-out, so that the answer is on its way before Prometheus gives
    // up (blackbox's --timeout-offset).
    std::chrono::milliseconds timeoutOffset{500};
    // A probe without the header (a person's request) waits at most this long: beyond every
    // bound of the exchange itself, so that it reports the printer's own reason.
    std::chrono::milliseconds probeTimeoutWithoutHeader{30000};
};

class ExporterRoutes {
public:
    ExporterRoutes(const FleetState& state, ProbeFunction probe, ReloadFunction reload,
                   RouteOptions options);

    // Never blocks; answers through `responder`, at once or later.
    void Handle(const HttpRequest& request, const HttpResponder& responder);

private:
    void Probe(const HttpRequest& request, const HttpResponder& responder);
    void Metrics(const HttpRequest& request, const HttpResponder& responder);
    HttpResponse Page(const HttpRequest& request);
    HttpResponse Reload();

    const FleetState& state;
    ProbeFunction probe;
    ReloadFunction reload;
    RouteOptions options;
    std::atomic<std::size_t> probes{0};
    ExpositionCache exposition;
};

} // namespace tp7xx::exporter
