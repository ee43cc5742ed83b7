// The exporter's parts without HTTP: the status record's fields as state sets and the check that
// keeps a garbled reply from passing as a record, the metrics text, the status page, what each
// path answers, the figures of the polling, the background polls with a printer that never
// answers, a probe's reasons against the simulator, and the configuration errors.
#include "exporter_support.h"

#include "common/unicode.h"
#include "lcl/status_info.h"
#include "tools/cli/cli_errors.h"
#include "tools/cli/cli_log_sink.h"
#include "tools/cli/commands.h"
#include "tools/cli/target_file.h"
#include "route/failure.h"
#include "tools/exporter/exporter_routes.h"
#include "tools/exporter/failure_reason.h"
#include "tools/exporter/fleet_poller.h"
#include "tools/exporter/listen_address.h"
#include "tools/exporter/metrics_text.h"
#include "tools/exporter/prober.h"
#include "tools/exporter/status_fields.h"
#include "tools/exporter/status_page.h"
#include "fakes/tools/simulated_printer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using namespace tp7xx::exporter;
using tp7xx::cli::ParseTargetFile;
using tp7xx::test::Eventually;
using tp7xx::test::FastAddress;
using tp7xx::test::RecordOf;
using tp7xx::test::RunTp7xx;
using tp7xx::test::SimulatedPrinter;
using Bytes = std::vector<std::uint8_t>;

Bytes DefaultRecord() { return RecordOf(tp7xx::sim::PrinterState::Default()); }

using std::chrono::milliseconds;
using Interval = milliseconds;

PollOutcome Ended(PollOutcome outcome, std::chrono::nanoseconds took)
{
    outcome.duration = took;
    outcome.due = SteadyClock::now() - took;
    outcome.finished = std::chrono::system_clock::now();
    return outcome;
}

PollOutcome UpOutcome(Bytes record = DefaultRecord())
{
    PollOutcome outcome;
    outcome.record = std::move(record);
    return Ended(std::move(outcome), milliseconds(3));
}

PollOutcome DownOutcome(Reason reason, std::string text)
{
    PollOutcome outcome;
    outcome.reason = reason;
    outcome.reasonText = std::move(text);
    return Ended(std::move(outcome), milliseconds(10));
}

bool HasLine(const std::string& text, const std::string& line)
{
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

std::size_t CountLines(const std::string& text, const std::string& start, const std::string& end)
{
    std::istringstream lines(text);
    std::size_t count = 0;
    for (std::string line; std::getline(lines, line);) {
        const bool starts = line.rfind(start, 0) == 0;
        const bool ends = line.size() >= end.size() &&
                          line.compare(line.size() - end.size(), end.size(), end) == 0;
        count += starts && ends ? 1 : 0;
    }
    return count;
}

void Set(Bytes& record, const EnumeratedField& field, unsigned value)
{
    record[field.byte] = static_cast<std::uint8_t>(
        (record[field.byte] & ~(field.mask << field.shift)) | (value << field.shift));
}

TEST(StatusFieldsTest, EveryListedValueHasTheLibrarysTextAndTheCheckTakesNoOther)
{
    for (const EnumeratedField& field : EnumeratedFields()) {
        SCOPED_TRACE(field.metric);
        for (unsigned value = 0; value <= field.mask; ++value) {
            Bytes record = DefaultRecord();
            Set(record, field, value);
            const auto listed =
                std::find_if(field.states.begin(), field.states.end(),
                             [value](const FieldState& s) { return s.value == value; });
            const bool accepted = quor::native::StatusRecordProblem(record).empty();
            EXPECT_EQ(accepted, listed != field.states.end()) << value;
            if (listed != field.states.end()) {
                const quor::lcl::StatusInfo status(record);
                EXPECT_EQ(quor::common::WideToUtf8(status.*field.text), listed->text) << value;
            }
        }
    }
}

TEST(FailureReasonTest, EachCauseCountsUnderOneOfTheFewReasons)
{
    using quor::native::Cause;
    using quor::native::Failure;
    using quor::native::ResultCode;
    const struct {
        Failure failure;
        const char* label;
    } cases[] = {
        {{ResultCode::Connection, Cause::Refused, ""}, "refused"},
        {{ResultCode::Timeout, Cause::TimedOut, ""}, "timeout"},
        {{ResultCode::Busy, Cause::Busy, ""}, "busy"},
        {{ResultCode::NotFound, Cause::UnknownQueue, ""}, "not_found"},
        {{ResultCode::NotFound, Cause::DeviceMissing, ""}, "not_found"},
        {{ResultCode::AccessDenied, Cause::AccessDenied, ""}, "access_denied"},
        {{ResultCode::NotFound, Cause::UnsupportedPort, ""}, "route"},
        {{ResultCode::SpoolerUnavailable, Cause::SpoolerUnavailable, ""}, "spooler"},
        {{ResultCode::NotAStatusRecord, Cause::NotAStatusRecord, ""}, "invalid_record"},
        {{ResultCode::Io, Cause::ShortReply, ""}, "io"},
        {{ResultCode::Io, Cause::ConnectionClosed, ""}, "io"},
        {{ResultCode::System, Cause::System, ""}, "other"},
        {{ResultCode::NotFound, Cause::None, ""}, "not_found"},
        {{ResultCode::Timeout, Cause::None, ""}, "timeout"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(ReasonLabel(ReasonOf(c.failure)), c.label) << c.label;
    }
}

std::vector<tp7xx::cli::FleetTarget> Targets(const std::string& file)
{
    return ParseTargetFile(file, "targets");
}

constexpr Interval Second{1000};

TEST(MetricsTextTest, UpPrintersShowEveryFieldDownOnesTheirReasonAndAllTheirCounts)
{
    FleetState state(Targets("--host 127.0.0.1 site=north line=\"a \\\"b\\\" \\\\c\"\n"
                             "--host 127.0.0.2 site=south\n"
                             "Never-Polled\n"),
                     Second);
    state.Record(0, UpOutcome());
    state.Record(1, DownOutcome(Reason::Refused, "cannot connect: Connection refused"));
    const std::string text = RenderMetrics(state.Snapshot());

    const std::string up = R"({printer="--host 127.0.0.1",site="north",line="a \"b\" \\c"})";
    const std::string down = R"({printer="--host 127.0.0.2",site="south"})";
    EXPECT_TRUE(HasLine(text, "tp7xx_up" + up + " 1")) << text;
    EXPECT_TRUE(HasLine(text, "tp7xx_up" + down + " 0")) << text;
    EXPECT_EQ(text.find("tp7xx_up{printer=\"Never-Polled\""), std::string::npos);
    EXPECT_TRUE(HasLine(text, "tp7xx_polls_total{printer=\"Never-Polled\"} 0"));

    const std::string upLabels = up.substr(0, up.size() - 1);
    EXPECT_TRUE(HasLine(text, "tp7xx_print_state" + upLabels + ",state=\"idle\"} 1"));
    EXPECT_TRUE(
        HasLine(text, "tp7xx_media_state" + upLabels + ",state=\"media presence - ok\"} 1"));
    EXPECT_TRUE(HasLine(text, "tp7xx_status_text_info" + upLabels + ",text=\"TP720-0421\"} 1"));
    EXPECT_TRUE(HasLine(text, "tp7xx_status_value1to4" + up + " 1842"));
    EXPECT_TRUE(HasLine(text, "tp7xx_status_value31" + up + " 42"));
    for (const EnumeratedField& field : EnumeratedFields()) {
        const std::string series = std::string(field.metric) + upLabels;
        EXPECT_EQ(CountLines(text, series, " 1"), 1u) << field.metric;
        EXPECT_EQ(CountLines(text, series, " 0"), field.states.size() - 1) << field.metric;
        EXPECT_TRUE(HasLine(text, std::string("# TYPE ") + field.metric + " gauge"));
        EXPECT_EQ(text.find(std::string(field.metric) + down.substr(0, down.size() - 1)),
                  std::string::npos);
    }

    const std::string downLabels = down.substr(0, down.size() - 1);
    EXPECT_TRUE(HasLine(text, "tp7xx_poll_failures_total" + downLabels + ",reason=\"refused\"} 1"));
    EXPECT_TRUE(HasLine(text, "tp7xx_poll_failures_total" + downLabels + ",reason=\"timeout\"} 0"));
    EXPECT_TRUE(HasLine(text, "tp7xx_last_poll_duration_seconds" + down + " 0.010000"));
    EXPECT_TRUE(HasLine(text, "# TYPE tp7xx_poll_failures_total counter"));
    EXPECT_TRUE(HasLine(text, "tp7xx_exporter_printers 3"));
    EXPECT_TRUE(HasLine(text, "# TYPE tp7xx_exporter_poll_duration_seconds histogram"));
    EXPECT_TRUE(HasLine(text, "tp7xx_exporter_poll_duration_seconds_bucket{le=\"0.005\"} 1"));
    EXPECT_TRUE(HasLine(text, "tp7xx_exporter_poll_duration_seconds_bucket{le=\"0.01\"} 2"));
    EXPECT_TRUE(HasLine(text, "tp7xx_exporter_poll_duration_seconds_bucket{le=\"30\"} 2"));
    EXPECT_TRUE(HasLine(text, "tp7xx_exporter_poll_duration_seconds_bucket{le=\"+Inf\"} 2"));
    EXPECT_TRUE(HasLine(text, "tp7xx_exporter_poll_duration_seconds_sum 0.013000"));
    EXPECT_TRUE(HasLine(text, "tp7xx_exporter_poll_duration_seconds_count 2"));
    EXPECT_TRUE(HasLine(text, "tp7xx_exporter_polls_in_flight 1")) << text;
    EXPECT_TRUE(HasLine(text, "tp7xx_exporter_polls_skipped_total 0"));
}

// A poll's end says when the printer's next one is due: the first regular time after it, as the
// engine keeps them. The ones it overlapped are skipped, and a printer past its due time without
// a result has a poll under way.
TEST(PollFiguresTest, APollLongerThanTheIntervalSkipsTheTimesItOverlapsAndADuePrinterIsInFlight)
{
    const Interval interval{100};
    const struct {
        milliseconds took;
        std::uint64_t skipped;
        milliseconds nextDue; // from the poll's due time
        std::size_t bucket;   // of PollDurationBounds; its size: above every bound
    } cases[] = {
        {milliseconds(0), 0, milliseconds(100), 0},
        {milliseconds(99), 0, milliseconds(100), 4},
        {milliseconds(100), 1, milliseconds(200), 4},
        {milliseconds(350), 3, milliseconds(400), 6},
        {milliseconds(10000), 100, milliseconds(10100), 10},
        {milliseconds(10001), 100, milliseconds(10100), 11},
        {milliseconds(40000), 400, milliseconds(40100), PollDurationBounds.size()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.took.count());
        FleetState state(Targets("--host 127.0.0.1\n"), interval);
        const SteadyClock::time_point due = SteadyClock::now();
        EXPECT_EQ(state.Snapshot(due).polls.inFlight, 1u); // not polled yet
        PollOutcome outcome = UpOutcome();
        outcome.due = due;
        outcome.duration = c.took;
        state.Record(0, outcome);
        const FleetSnapshot before = state.Snapshot(due + c.nextDue - milliseconds(1));
        EXPECT_EQ(before.polls.skipped, c.skipped);
        EXPECT_EQ(before.polls.inFlight, 0u);
        EXPECT_EQ(before.polls.byDuration[c.bucket], 1u);
        EXPECT_EQ(before.polls.ended, 1u);
        EXPECT_EQ(state.Snapshot(due + c.nextDue).polls.inFlight, 1u);
    }
}

TEST(MetricsTextTest, AProbeCarriesNoPrinterLabelAndNamesItsReason)
{
    const std::string up = RenderProbe(UpOutcome());
    EXPECT_TRUE(HasLine(up, "tp7xx_up 1")) << up;
    EXPECT_TRUE(HasLine(up, "tp7xx_print_state{state=\"idle\"} 1")) << up;
    EXPECT_TRUE(HasLine(up, "tp7xx_probe_failure_reason{reason=\"refused\"} 0")) << up;
    EXPECT_EQ(up.find("printer="), std::string::npos);

    const std::string down = RenderProbe(DownOutcome(Reason::Timeout, "no answer"));
    EXPECT_TRUE(HasLine(down, "tp7xx_up 0")) << down;
    EXPECT_TRUE(HasLine(down, "tp7xx_probe_failure_reason{reason=\"timeout\"} 1")) << down;
    EXPECT_EQ(down.find("tp7xx_print_state{"), std::string::npos);
}

TEST(StatusPageTest, EveryTextIsEscapedAndADownPrinterShowsItsReason)
{
    FleetState state(Targets("\"<script>alert(1)</script>\" note=\"<b>&'\"\n"
                             "--host 127.0.0.2\n"
                             "--host 127.0.0.3\n"),
                     Second);
    state.Record(0, DownOutcome(Reason::NotFound, "no such queue <here>"));
    state.Record(1, UpOutcome());
    const std::string page =
        RenderStatusPage(state.Snapshot(), Interval(2000), std::chrono::system_clock::now());
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(page.find("<b>"), std::string::npos);
    EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(page.find("note=&lt;b&gt;&amp;&#39;"), std::string::npos);
    EXPECT_NE(page.find("no such queue &lt;here&gt; (not_found)"), std::string::npos);
    EXPECT_NE(page.find("<td class=\"state\">idle</td>"), std::string::npos);
    EXPECT_NE(page.find("not polled yet"), std::string::npos);
    EXPECT_NE(page.find("3 printers: 1 up, 1 down, 1 not polled yet"), std::string::npos);
    // Nothing from elsewhere: no address of another server, no script at all.
    EXPECT_EQ(page.find("//"), std::string::npos);
    EXPECT_EQ(page.find("src="), std::string::npos);

    EXPECT_EQ(UtcText(std::chrono::system_clock::time_point{}), "1970-01-01 00:00:00 UTC");
    EXPECT_EQ(UtcText(std::chrono::system_clock::time_point{} + std::chrono::seconds(951868861)),
              "2000-03-01 00:01:01 UTC");
}

class ExporterRoutesTest : public testing::Test {
protected:
    ExporterRoutesTest() : state(Targets("--host 127.0.0.1 site=north\n"), Second) {}

    HttpResponse Get(const std::string& path,
                     std::vector<std::pair<std::string, std::string>> query = {},
                     std::size_t maxProbes = 2)
    {
        ExporterRoutes routes(
            state,
            [this](const tp7xx::cli::Target& target) -> std::optional<PollOutcome> {
                probed.push_back(target.host);
                if (stopping) {
                    return std::nullopt;
                }
                return UpOutcome();
            },
            maxProbes, Second);
        return routes.Handle({"GET", path, std::move(query)});
    }

    FleetState state;
    std::vector<std::string> probed;
    bool stopping = false;
};

TEST_F(ExporterRoutesTest, OnlyConfiguredPrintersMayBeProbed)
{
    const struct {
        std::vector<std::pair<std::string, std::string>> query;
        int status;
        const char* says;
    } cases[] = {
        {{}, 400, "a probe needs ?target=PRINTER"},
        {{{"target", ""}}, 400, "the target is empty"},
        {{{"target", "--bogus 1"}}, 400, "is no printer"},
        {{{"target", "--host 127.0.0.1 site=north"}}, 400, "a target takes no labels"},
        {{{"target", "--host 127.0.0.1"}, {"target", "--host 127.0.0.1"}}, 400, "one target"},
        {{{"target", "--host 127.0.0.9"}}, 403, "not in the exporter's targets file"},
        {{{"target", "--host 127.0.0.1:80"}}, 403, "not in the exporter's targets file"},
        {{{"target", "\"Some Queue\""}}, 403, "not in the exporter's targets file"},
    };
    for (const auto& c : cases) {
        const HttpResponse response = Get("/probe", c.query);
        EXPECT_EQ(response.status, c.status) << response.body;
        EXPECT_NE(response.body.find(c.says), std::string::npos) << response.body;
    }
    EXPECT_TRUE(probed.empty());

    const HttpResponse allowed = Get("/probe", {{"module", "x"}, {"target", "--host=127.0.0.1"}});
    EXPECT_EQ(allowed.status, 200) << allowed.body;
    EXPECT_EQ(allowed.contentType, MetricsContentType);
    EXPECT_TRUE(HasLine(allowed.body, "tp7xx_up 1"));
    EXPECT_EQ(probed, std::vector<std::string>{"127.0.0.1"});

    EXPECT_EQ(Get("/probe", {{"target", "--host 127.0.0.1"}}, 0).status, 503);
    stopping = true;
    const HttpResponse stopped = Get("/probe", {{"target", "--host 127.0.0.1"}});
    EXPECT_EQ(stopped.status, 503);
    EXPECT_NE(stopped.body.find("the exporter is stopping"), std::string::npos) << stopped.body;
}

TEST_F(ExporterRoutesTest, EachPathAnswersItsOwnAndEverythingElseIsAClientError)
{
    const HttpResponse metrics = Get("/metrics");
    EXPECT_EQ(metrics.status, 200);
    EXPECT_EQ(metrics.contentType, MetricsContentType);
    EXPECT_NE(metrics.body.find("# TYPE tp7xx_up gauge"), std::string::npos);

    const HttpResponse page = Get("/");
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.contentType, "text/html; charset=utf-8");
    bool policy = false;
    for (const auto& header : page.headers) {
        policy = policy || (header.first == "Content-Security-Policy" &&
                            header.second.find("default-src 'none'") != std::string::npos);
    }
    EXPECT_TRUE(policy);

    EXPECT_EQ(Get("/favicon.ico").status, 404);
    EXPECT_EQ(Get("/metrics/").status, 404);
    ExporterRoutes routes(
        state, [](const tp7xx::cli::Target&) { return std::optional<PollOutcome>(UpOutcome()); }, 1,
        Second);
    EXPECT_EQ(routes.Handle({"POST", "/metrics", {}}).status, 405);
    EXPECT_EQ(routes.Handle({"HEAD", "/metrics", {}}).status, 200);
    EXPECT_TRUE(probed.empty());
}

tp7xx::sim::PrinterState Silent()
{
    auto state = tp7xx::sim::PrinterState::Default();
    state.faults.neverAnswer = true;
    return state;
}

TEST(FleetPollerTest, APrinterThatNeverAnswersHoldsUpNobodyAndStoppingDoesNotWaitForIt)
{
    SimulatedPrinter live(FastAddress(1), "exporter-poller-live");
    SimulatedPrinter silent(FastAddress(4), "exporter-poller-silent", Silent());
    FleetState state(Targets("--host " + live.Host() + "\n--host " + silent.Host() + "\n"),
                     Interval(20));
    FleetPoller poller(state, false, Interval(20));
    EXPECT_TRUE(Eventually([&] { return state.Snapshot().printers[0].polls >= 5; }));
    const FleetSnapshot held = state.Snapshot();
    EXPECT_EQ(held.printers[1].polls, 0u);
    EXPECT_GE(held.polls.inFlight, 1u);
    EXPECT_TRUE(held.printers[0].last->Up()) << held.printers[0].last->reasonText;
    EXPECT_EQ(held.printers[0].last->record, DefaultRecord());
    // The silent printer's exchange is closed, not waited for (its reply bound is 10 s).
    const auto start = SteadyClock::now();
    poller.Stop();
    EXPECT_LT(SteadyClock::now() - start, std::chrono::seconds(5));
    EXPECT_FALSE(poller.Ended());
}

tp7xx::cli::Target Host(const std::string& host) { return {{}, host, {}}; }
tp7xx::cli::Target Device(const std::string& path) { return {{}, {}, path}; }

TEST(ProberTest, ARecordOrTheReasonThereIsNone)
{
    SimulatedPrinter live(FastAddress(1), "exporter-live");
    auto garbled = tp7xx::sim::PrinterState::Default();
    garbled.faults.garbage = true;
    SimulatedPrinter garbage(FastAddress(3), "exporter-garbage", garbled);
    Prober prober(false);

    for (const auto& target : {Host(live.Host()), Device(live.DevicePath())}) {
        SCOPED_TRACE(target.Describe());
        const std::optional<PollOutcome> up = prober.Probe(target);
        ASSERT_TRUE(up);
        EXPECT_TRUE(up->Up()) << up->reasonText;
        EXPECT_EQ(up->record, DefaultRecord());
        EXPECT_GT(up->duration.count(), 0);
    }

    const struct {
        tp7xx::cli::Target target;
        Reason reason;
        const char* says;
    } cases[] = {
        {Host(FastAddress(2)), Reason::Refused, "cannot connect: "},
        {Host(garbage.Host()), Reason::InvalidRecord, "not a status record: "},
        // The engine's result carries the cause its route found for the device.
        {Device(testing::TempDir() + "tp7xx-exporter-no-such-device"), Reason::NotFound,
         "does not exist (the printer is unplugged or switched off)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target.Describe());
        const std::optional<PollOutcome> outcome = prober.Probe(c.target);
        ASSERT_TRUE(outcome);
        EXPECT_EQ(ReasonLabel(outcome->reason), std::string(ReasonLabel(c.reason)));
        EXPECT_NE(outcome->reasonText.find(c.says), std::string::npos) << outcome->reasonText;
        EXPECT_TRUE(outcome->record.empty());
    }
}

TEST(ProberTest, AProbeOfAPrinterThatNeverAnswersEndsWhenTheExporterStops)
{
    SimulatedPrinter silent(FastAddress(4), "exporter-probe-silent", Silent());
    Prober prober(false);
    std::optional<PollOutcome> outcome = UpOutcome();
    std::thread probe([&] { outcome = prober.Probe(Host(silent.Host())); });
    EXPECT_TRUE(Eventually([&] { return prober.Running() == 1; }));
    prober.Stop();
    probe.join();
    EXPECT_FALSE(outcome);
    EXPECT_FALSE(prober.Probe(Host(silent.Host())));
    EXPECT_EQ(prober.Running(), 0u);
}

std::string TargetsFile(const std::string& name, const std::string& contents)
{
    const std::string path = testing::TempDir() + "tp7xx-exporter-" + name;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;
    return path;
}

TEST(ExporterCommandTest, ABadConfigurationIsWrongUsageNamingTheLineAndTheReason)
{
    const std::string good = TargetsFile("good", "--host 127.0.0.1 site=north\n");
    const std::string badLine = TargetsFile("bad-line", "--host 127.0.0.1\n\n--bogus 1\n");
    const std::string ownLabel = TargetsFile("own-label", "# hall\n--host 127.0.0.1 printer=a\n");
    const struct {
        std::vector<std::string> arguments;
        std::string says;
    } cases[] = {
        {{"exporter"}, "expected one or more printers"},
        {{"exporter", "--targets", badLine}, badLine + ":3: '--bogus' is no printer"},
        {{"exporter", "--targets", ownLabel},
         ownLabel + ":2: the label 'printer' is one the exporter sets"},
        {{"exporter", "--targets", good + ".missing"}, "cannot read the targets file"},
        {{"exporter", "--targets", good, "--host", "127.0.0.1"}, "is named twice"},
        {{"exporter", "--targets", good, "--host", "127.0.0.1:99999"}, "--host '127.0.0.1:99999'"},
        {{"exporter", "--targets", good, "--interval", "50"}, "--interval"},
        {{"exporter", "--targets", good, "--interval", "ten"}, "--interval"},
        {{"exporter", "--targets", good, "--listen", "127.0.0.1"}, "--listen '127.0.0.1': no port"},
        {{"exporter", "--targets", good, "--listen", "127.0.0.1:99999"}, "the --listen port"},
        {{"exporter", "--targets", good, "--listen", "::1:80"}, "in brackets"},
    };
    for (const auto& c : cases) {
        const auto run = RunTp7xx(c.arguments);
        EXPECT_EQ(run.exitStatus, 2) << c.says << "\n" << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
}

TEST(ListenAddressTest, LoopbackByDefaultAndEveryOtherFormReadOrRefused)
{
    EXPECT_EQ(ListenAddress{}.Text(), "127.0.0.1:9707");
    const struct {
        const char* text;
        const char* host;
        std::uint16_t port;
    } good[] = {
        {"127.0.0.1:9707", "127.0.0.1", 9707},
        {"[::1]:80", "::1", 80},
        {":9707", "0.0.0.0", 9707},
        {"localhost:0", "localhost", 0},
    };
    for (const auto& c : good) {
        const ListenAddress address = ParseListenAddress(c.text);
        EXPECT_EQ(address.host, c.host) << c.text;
        EXPECT_EQ(address.port, c.port) << c.text;
    }
    EXPECT_EQ(ParseListenAddress("[::1]:80").Text(), "[::1]:80");
    for (const char* bad : {"127.0.0.1", "[127.0.0.1]:80", "a b:80", ":", "host:-1", "[]:80"}) {
        EXPECT_THROW(ParseListenAddress(bad), tp7xx::cli::UsageError) << bad;
    }
}

} // namespace
