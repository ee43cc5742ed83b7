/*
 * Picks the answer to each request by its path and method and sends it through the responder.
 * Short answers go out at once on the calling thread, while the page and a reload are handed to a
 * worker. The metrics wait on the exposition cache and a probe on the probe function; their
 * callbacks keep a copy of the responder and may answer after Handle has returned. Every response
 * passes through Hardened last, and a shared atomic count bounds the probes under way.
 */
#include "tools/exporter/exporter_routes.h"

#include "tools/exporter/metrics_text.h"
#include "tools/exporter/status_page.h"
#include "tools/exporter/web/counted_slot.h"
#include "tools/shared/target_file.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <random>

namespace tp7xx::exporter {
namespace {

const char* const HtmlType = "text/html; charset=utf-8";
const char* const ScrapeTimeoutHeader = "X-Prometheus-Scrape-Timeout-Seconds";
// Some hours: no scrape waits longer, and no larger number needs to be taken.
constexpr double MaxScrapeTimeoutSeconds = 3600;

// Leaves the content type at HttpResponse's own default; callers add further headers to the result
// before it is sent.
HttpResponse Text(int status, std::string body)
{
    HttpResponse response;
    response.status = status;
    response.body = std::move(body) + "\n";
    return response;
}

// Tells browsers not to guess another content type and caches not to keep an answer that is soon
// out of date. The headers are appended, not replaced, so apply it once per response, as the last
// step.
HttpResponse Hardened(HttpResponse response)
{
    response.headers.emplace_back("X-Content-Type-Options", "nosniff");
    response.headers.emplace_back("Cache-Control", "no-store");
    return response;
}

// Cuts spaces and tabs only. Blank text has to leave early, because substr would throw when given
// npos as its start. For " gzip " first is 1 and the last kept character is at 4, so 4 characters
// are taken.
std::string Trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// HTTP header names are compared without regard to case. The sizes are compared first so that
// std::equal cannot run past the end of b, and the casts are needed because tolower is undefined
// for a negative char.
bool SameName(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Returns the first field of that name, or null when there is none. The pointer leads into the
// request, so it must not be kept longer than the request itself.
const std::string* Header(const HttpRequest& request, const std::string& name)
{
    for (const auto& header : request.headers) {
        if (SameName(header.first, name)) {
            return &header.second;
        }
    }
    return nullptr;
}

// Unlike a header name, a parameter name must match in case. The first of several wins, which is
// why Probe, having to refuse repeats, walks the query itself.
const std::string* Parameter(const HttpRequest& request, const std::string& name)
{
    for (const auto& parameter : request.query) {
        if (parameter.first == name) {
            return &parameter.second;
        }
    }
    return nullptr;
}

// Whether an Accept-Encoding field takes gzip: named (or "*") with a weight above 0.
bool AcceptsGzip(const std::string* field)
{
    // Without the field the text is sent plain, which needs no support from the client.
    if (field == nullptr) {
        return false;
    }
    bool gzip = false;
    bool any = false;
    std::size_t from = 0;
    // The last item sets end to the field's size, so from becomes size + 1 and the loop stops. An
    // empty field makes one pass with an empty item, which matches nothing.
    while (from <= field->size()) {
        std::size_t end = field->find(',', from);
        if (end == std::string::npos) {
            end = field->size();
        }
        std::string item = field->substr(from, end - from);
        from = end + 1;
        const std::size_t semicolon = item.find(';');
        std::string coding = Trimmed(item.substr(0, semicolon));
        for (char& c : coding) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        bool refused = false;
        // Only a q parameter directly after the first semicolon is looked at. "gzip;q=0.5" is
        // accepted, "gzip;q=0" is refused, and so is a weight that is no number, since strtod then
        // gives 0.
        if (semicolon != std::string::npos) {
            const std::string parameter = Trimmed(item.substr(semicolon + 1));
            if (parameter.size() >= 2 && (parameter[0] == 'q' || parameter[0] == 'Q') &&
                parameter[1] == '=') {
                refused = std::strtod(parameter.c_str() + 2, nullptr) <= 0;
            }
        }
        if (coding == "gzip" || coding == "x-gzip") {
            // A refusal by name settles it at once, whatever "*" says: "*, gzip;q=0" gives false.
            if (refused) {
                return false;
            }
            gzip = true;
        } else if (coding == "*") {
            // Only remembered here, because a later item may still name gzip: "*;q=0, gzip" gives
            // true.
            any = !refused;
        }
    }
    return gzip || any;
}

// The script's nonce: new for every page, so that no other script can borrow it.
std::string Nonce()
{
    // One generator for each thread, so that workers building pages at the same time share no
    // state and need no lock.
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    static const char digits[] = "0123456789abcdef";
    std::string nonce;
    // Two draws of 64 bits at 16 hex digits each make 32 characters. The lowest four bits come
    // first, so a draw ending in 0x2F starts with "f2".
    for (int i = 0; i < 2; ++i) {
        std::uint64_t bits = generator();
        for (int j = 0; j < 16; ++j, bits >>= 4) {
            nonce += digits[bits & 0xF];
        }
    }
    return nonce;
}

// The page may use its own inline style, its one script by nonce, its own filter form, and
// nothing else: no resource from anywhere.
std::string PagePolicy(const std::string& nonce)
{
    return "default-src 'none'; style-src 'unsafe-inline'; script-src 'nonce-" + nonce +
           "'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'";
}

} // namespace

// The exposition's age limit is the shorter of the poll interval and one second: 5000 ms gives 1
// s, 200 ms stays 200 ms. The fleet state is held by reference and must outlive the routes. The
// cache is the last member, so it is destroyed first, while the members declared before it still
// exist.
ExporterRoutes::ExporterRoutes(const FleetState& state, ProbeFunction probe, ReloadFunction reload,
                               RouteOptions options)
    : state(state), probe(std::move(probe)), reload(std::move(reload)), options(options),
      exposition(state,
                 std::min<std::chrono::milliseconds>(options.interval, std::chrono::seconds(1)))
{
}

// The reload path is tested before the check for GET and HEAD, because it alone takes POST and
// PUT. Jobs given to Work hold `this`, so the routes must outlive them.
void ExporterRoutes::Handle(const HttpRequest& request, const HttpResponder& responder)
{
    const bool read = request.method == "GET" || request.method == "HEAD";
    if (request.path == "/-/reload") {
        if (request.method == "POST" || request.method == "PUT") {
            responder.Work([this] { return Hardened(Reload()); });
            return;
        }
        HttpResponse response = Text(405, "a reload is asked with POST");
        // HTTP requires a 405 to name the methods that the path does take.
        response.headers.emplace_back("Allow", "POST, PUT");
        responder.Respond(Hardened(std::move(response)));
    } else if (!read) {
        HttpResponse response = Text(405, "method " + cli::Shown(request.method) +
                                              " not allowed: the exporter answers GET and HEAD "
                                              "(and POST at /-/reload)");
        response.headers.emplace_back("Allow", "GET, HEAD");
        responder.Respond(Hardened(std::move(response)));
    } else if (request.path == "/metrics") {
        Metrics(request, responder);
    } else if (request.path == "/probe") {
        Probe(request, responder);
    } else if (request.path == "/") {
        // The request is copied into the job, since the caller's reference may be gone by the time
        // a worker runs it.
        responder.Work([this, request] { return Hardened(Page(request)); });
    } else if (request.path == "/-/healthy") {
        responder.Respond(Hardened(Text(200, "tp7xx exporter is healthy.")));
    } else if (request.path == "/-/ready") {
        HttpResponse response = state.Ready()
                                    ? Text(200, "tp7xx exporter is ready.")
                                    : Text(503, "tp7xx exporter is not ready: the first polls of "
                                                "its printers are under way.");
        responder.Respond(Hardened(std::move(response)));
    } else {
        responder.Respond(
            Hardened(Text(404, "no such page: the exporter serves /metrics, "
                               "/probe?target=PRINTER, /, /-/healthy, /-/ready and /-/reload")));
    }
}

// Accept-Encoding is read before the cache is asked, because the callback may run later on the
// cache's thread, when the request may no longer exist. The callback carries only the answer to
// that question and the responder.
void ExporterRoutes::Metrics(const HttpRequest& request, const HttpResponder& responder)
{
    const bool gzip = AcceptsGzip(Header(request, "Accept-Encoding"));
    exposition.Get([responder, gzip](std::shared_ptr<const GzipText> text) {
        if (!text) {
            responder.Respond(Hardened(Text(503, "the exporter is stopping, or had no memory "
                                                 "for the metrics; try again")));
            return;
        }
        HttpResponse response;
        response.contentType = MetricsContentType;
        // Set for both forms, as the same address gives different bytes depending on that header.
        response.headers.emplace_back("Vary", "Accept-Encoding");
        if (gzip) {
            response.headers.emplace_back("Content-Encoding", "gzip");
            // This pointer shows the bytes but shares ownership of the whole GzipText. Nothing is
            // copied, and the text stays alive until it is sent even if the cache has moved on to
            // a newer one.
            response.sharedBody = std::shared_ptr<const std::string>(text, &text->bytes);
        } else {
            response.source = InflatedBody(std::move(text));
        }
        responder.Respond(Hardened(std::move(response)));
    });
}

HttpResponse ExporterRoutes::Page(const HttpRequest& request)
{
    PageRequest page;
    if (const std::string* q = Parameter(request, "q")) {
        page.filter = *q;
    }
    if (const std::string* group = Parameter(request, "group")) {
        page.groupBy = *group;
        // Lets the renderer tell an empty ?group= from a request without the parameter.
        page.groupGiven = true;
    }
    // The same nonce must go into the page and into its policy header, or the browser refuses to
    // run the script.
    page.nonce = Nonce();
    HttpResponse response;
    response.contentType = HtmlType;
    response.body = RenderStatusPage(state.Snapshot(), options.interval,
                                     std::chrono::system_clock::now(), page);
    response.headers.emplace_back("Content-Security-Policy", PagePolicy(page.nonce));
    // Keeps the page's address, with its filter, from being passed on when someone follows a link.
    response.headers.emplace_back("Referrer-Policy", "no-referrer");
    return response;
}

HttpResponse ExporterRoutes::Reload()
{
    std::string why;
    // Calling an empty std::function would throw, so a missing reload function is answered here.
    if (!reload) {
        return Text(500, "this exporter cannot reload its configuration");
    }
    // The call finishes before either branch is built, so `why` already holds the reason when the
    // second one reads it.
    return reload(why) ? Text(200, "reloaded the configuration")
                       : Text(500, "the configuration stays as it was: " + why);
}

// Checks run in a fixed order: exactly one target, the allow-list, the time-out, then a free slot.
// Each refusal answers and returns, so the probe function is reached only when nothing has been
// sent yet.
void ExporterRoutes::Probe(const HttpRequest& request, const HttpResponder& responder)
{
    // Holds the responder by reference, so it serves only until Probe returns; the probe's
    // callback below takes a copy instead.
    const auto answer = [&responder](HttpResponse response) {
        responder.Respond(Hardened(std::move(response)));
    };
    const std::string* text = nullptr;
    for (const auto& parameter : request.query) {
        if (parameter.first != "target") {
            continue;
        }
        // A repeated target is refused even when both values are the same.
        if (text != nullptr) {
            answer(Text(400, "give one target, not several"));
            return;
        }
        text = &parameter.second;
    }
    if (text == nullptr) {
        answer(Text(400, "a probe needs ?target=PRINTER: the printer as written in the targets "
                         "file (QUEUE, --host HOST[:PORT] or --device PATH), or its bare queue "
                         "name, address or device path"));
        return;
    }
    // The allow-list before anything else: a target that is no configured printer is refused
    // in the same words whatever it names, so no request learns what exists on this machine.
    const std::optional<PrinterId> id = state.Find(*text);
    if (!id) {
        answer(Text(403, "target '" + cli::Shown(*text) +
                             "' is not one of the exporter's printers, so it may not be probed"));
        return;
    }
    // Taken before the header is read, so the deadline counts from the request's arrival here and
    // not from the start of the poll.
    const SteadyClock::time_point start = SteadyClock::now();
    SteadyClock::duration timeout = options.probeTimeoutWithoutHeader;
    if (const std::string* header = Header(request, ScrapeTimeoutHeader)) {
        char* end = nullptr;
        const double seconds = std::strtod(header->c_str(), &end);
        // The whole header must be a number: "10s" stops at the s and gets a 400. The isfinite
        // test is what catches "nan", which passes both comparisons after it. The upper bound also
        // keeps the conversion to clock ticks from overflowing.
        if (header->empty() || end == nullptr || *end != '\0' || !std::isfinite(seconds) ||
            seconds <= 0 || seconds > MaxScrapeTimeoutSeconds) {
            answer(Text(400, std::string(ScrapeTimeoutHeader) + " is no number of seconds: '" +
                                 cli::Shown(*header) + "'"));
            return;
        }
        // With an offset of 500 ms, a scrape time-out of 10 s leaves 9.5 s, while 0.3 s stays 0.3
        // s.
        const auto scrape = std::chrono::duration_cast<SteadyClock::duration>(
            std::chrono::duration<double>(seconds));
        // A time-out shorter than the offset is taken whole: the answer may come late, but it
        // comes.
        timeout = scrape > options.timeoutOffset ? scrape - options.timeoutOffset : scrape;
    }
    // Shared ownership because the callback becomes a std::function, which must be copyable.
    auto slot = std::make_shared<web::CountedSlot>(probes, options.maxProbes);
    if (!slot->Taken()) {
        HttpResponse busy = Text(503, "too many probes at once; try again");
        busy.headers.emplace_back("Retry-After", "1");
        answer(std::move(busy));
        return;
    }
    // Answered from whichever thread the outcome comes on; the slot is given back with it.
    probe(*id, start + timeout,
          [responder, slot = std::move(slot)](std::optional<PollOutcome> outcome) mutable {
              // Let go before the answer is sent, so that a client asking again at once does not
              // compete with its own finished probe.
              slot.reset();
              if (!outcome) {
                  responder.Respond(Hardened(Text(
                      503, "the exporter is stopping, or the printer left its configuration")));
                  return;
              }
              HttpResponse response;
              response.contentType = MetricsContentType;
              // A poll that failed comes this way too, with its reason in the outcome; only a
              // missing outcome becomes a 503.
              response.body = RenderProbe(*outcome);
              responder.Respond(Hardened(std::move(response)));
          });
}

} // namespace tp7xx::exporter
