#include "tools/exporter/exporter_routes.h"

#include "tools/shared/cli_errors.h"
#include "tools/shared/target_file.h"
#include "tools/exporter/metrics_text.h"
#include "tools/exporter/status_page.h"

namespace tp7xx::exporter {
namespace {

const char* const HtmlType = "text/html; charset=utf-8";
// The page may use its own inline style and nothing else: no script, no resource from anywhere.
const char* const PagePolicy =
    "default-src 'none'; style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'; "
    "frame-ancestors 'none'";

HttpResponse Text(int status, std::string body)
{
    HttpResponse response;
    response.status = status;
    response.body = std::move(body) + "\n";
    return response;
}

HttpResponse& Hardened(HttpResponse& response)
{
    response.headers.emplace_back("X-Content-Type-Options", "nosniff");
    response.headers.emplace_back("Cache-Control", "no-store");
    return response;
}

// Counts a probe in flight for as long as it lives.
class ProbeSlot {
public:
    ProbeSlot(std::atomic<std::size_t>& probes, std::size_t limit) : probes(probes)
    {
        taken = probes.fetch_add(1) < limit;
    }
    ~ProbeSlot() { probes.fetch_sub(1); }
    ProbeSlot(const ProbeSlot&) = delete;
    ProbeSlot& operator=(const ProbeSlot&) = delete;

    bool Taken() const { return taken; }

private:
    std::atomic<std::size_t>& probes;
    bool taken = false;
};

} // namespace

ExporterRoutes::ExporterRoutes(const FleetState& state, ProbeFunction probe, std::size_t maxProbes,
                               std::chrono::milliseconds interval)
    : state(state), probe(std::move(probe)), maxProbes(maxProbes), interval(interval)
{
}

HttpResponse ExporterRoutes::Handle(const HttpRequest& request)
{
    HttpResponse response;
    if (request.method != "GET" && request.method != "HEAD") {
        response = Text(405, "method " + request.method +
                                 " not allowed: the exporter only "
                                 "answers GET and HEAD");
        response.headers.emplace_back("Allow", "GET, HEAD");
    } else if (request.path == "/metrics") {
        response.contentType = MetricsContentType;
        response.body = RenderMetrics(state.Snapshot());
    } else if (request.path == "/probe") {
        response = Probe(request);
    } else if (request.path == "/") {
        response.contentType = HtmlType;
        response.body =
            RenderStatusPage(state.Snapshot(), interval, std::chrono::system_clock::now());
        response.headers.emplace_back("Content-Security-Policy", PagePolicy);
        response.headers.emplace_back("Referrer-Policy", "no-referrer");
    } else {
        response = Text(404, "no such page: the exporter serves /metrics, /probe?target=PRINTER "
                             "and /");
    }
    return Hardened(response);
}

HttpResponse ExporterRoutes::Probe(const HttpRequest& request)
{
    const std::string* text = nullptr;
    for (const auto& parameter : request.query) {
        if (parameter.first != "target") {
            continue;
        }
        if (text != nullptr) {
            return Text(400, "give one target, not several");
        }
        text = &parameter.second;
    }
    if (text == nullptr) {
        return Text(400, "a probe needs ?target=PRINTER, the printer as written on a line of the "
                         "targets file (QUEUE, --host HOST[:PORT] or --device PATH)");
    }
    cli::FleetTarget target;
    try {
        target = cli::ParseTargetText(*text);
    } catch (const cli::UsageError& error) {
        return Text(400, "target '" + *text + "': " + error.what());
    }
    const auto index = state.Find(target.text);
    if (!index) {
        return Text(403, "target " + target.text +
                             " is not in the exporter's targets file, so it may not be probed");
    }
    const ProbeSlot slot(probes, maxProbes);
    if (!slot.Taken()) {
        HttpResponse busy = Text(503, "too many probes at once; try again");
        busy.headers.emplace_back("Retry-After", "1");
        return busy;
    }
    const std::optional<PollOutcome> outcome = probe(state.Target(*index).target);
    if (!outcome) {
        return Text(503, "the exporter is stopping");
    }
    HttpResponse response;
    response.contentType = MetricsContentType;
    response.body = RenderProbe(*outcome);
    return response;
}

} // namespace tp7xx::exporter
