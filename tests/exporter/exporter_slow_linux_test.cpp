// The exporter in front of simulated printers as a site runs it: a real Prometheus (Debian's)
// scrapes it and probes through it, its query API gives each printer's state; headless Chromium
// renders the status page; and scrapes are answered at once while a printer that never answers
// waits out its 10 s reply bound, which is why these tests are slow.
#include "exporter_support.h"
#include "exporter_process_linux.h"
#include "exporter_support_linux.h"

#include "fakes/tools/simulated_printer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace {

using tp7xx::test::Eventually;
using tp7xx::test::QueryValue;
using tp7xx::test::RunningTp7xx;
using tp7xx::test::SimulatedPrinter;
using tp7xx::test::SlowAddress;
using SteadyClock = std::chrono::steady_clock;

// Index 0 of the slow binary's addresses, taken by both the exporter and Prometheus, which differ
// only by port. The printers have indexes 1 to 4, so the five addresses end in .245 to .249.
const std::string ExporterAddress = SlowAddress(0);
constexpr int ExporterPort = 9707;
constexpr int PrometheusPort = 9090;

// Each printer as its line of the targets file names it, and as the metrics and the page name it
// (its address, route host).
std::string Host(int index) { return "--host " + SlowAddress(index); }
// SetUpTestSuite repeats these indexes as plain numbers for the simulators and the targets file,
// so a change here must be made there too. The line= label of each target equals its index.
const std::string Live = SlowAddress(1);
const std::string Switched = SlowAddress(2);
const std::string Refused = SlowAddress(3); // nothing listens there
const std::string Silent = SlowAddress(4);

// Emptied first, so that a database or browser profile left by an earlier run cannot affect this
// one. The name goes into a single-quoted shell word and must not contain a quote.
std::string TempFolder(const std::string& name)
{
    const std::string path = testing::TempDir() + "tp7xx-exporter-" + name;
    tp7xx::test::RunCommand("rm -rf '" + path + "' && mkdir -p '" + path + "'");
    return path;
}

// Two jobs reach the same exporter. The first scrapes its default path, /metrics, and adds
// site="test". The second lists a printer as its target: relabelling copies that address into the
// `target` URL parameter, then into the `printer` label, and last replaces the address to connect
// to with the exporter's. The rules apply in order, so the replacement must stay last or the
// printer's address would be lost.
std::string PrometheusConfig()
{
    // The scrape job and the /probe relabelling as the README gives them.
    return "global:\n"
           "  scrape_interval: 1s\n"
           "  scrape_timeout: 1s\n"
           "scrape_configs:\n"
           "  - job_name: tp7xx\n"
           "    static_configs:\n"
           "      - targets: ['" +
           ExporterAddress + ":" + std::to_string(ExporterPort) +
           "']\n"
           "        labels:\n"
           "          site: test\n"
           "  - job_name: tp7xx-probe\n"
           "    metrics_path: /probe\n"
           "    scrape_timeout: 1s\n"
           "    static_configs:\n"
           "      - targets: ['" +
           Live +
           "']\n"
           "    relabel_configs:\n"
           "      - source_labels: [__address__]\n"
           "        target_label: __param_target\n"
           "      - source_labels: [__param_target]\n"
           "        target_label: printer\n"
           "      - target_label: __address__\n"
           "        replacement: " +
           ExporterAddress + ":" + std::to_string(ExporterPort) + "\n";
}

// One set of printers and one exporter serve the whole suite, so counters and print states carry
// over from test to test. A test that needs a certain state of the switched printer sets it
// itself.
class ExporterSiteTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        live = std::make_unique<SimulatedPrinter>(SlowAddress(1), "exporter-site-live");
        switched = std::make_unique<SimulatedPrinter>(SlowAddress(2), "exporter-site-switched");
        auto quiet = tp7xx::sim::PrinterState::Default();
        // Accepts the exporter's connection attempts like the others but gives no reply, so a poll
        // of it ends only by the exporter's reply bound.
        quiet.faults.neverAnswer = true;
        silent = std::make_unique<SimulatedPrinter>(SlowAddress(4), "exporter-site-silent", quiet);
        // Written before the exporter starts, which gets only its path. A line reads "--host
        // ADDRESS line=1". Index 3 is listed although no simulator is made for it, which gives the
        // refused connection.
        const std::string targets = tp7xx::test::WriteTempFile(
            "tp7xx-exporter-site-targets", "# the test site\n" + Host(1) + " line=1\n" + Host(2) +
                                               " line=2\n" + Host(3) + " line=3\n" + Host(4) +
                                               " line=4\n");
        exporter = std::make_unique<RunningTp7xx>(std::vector<std::string>{
            "exporter", "--targets", targets, "--interval", "300", "--listen",
            ExporterAddress + ":" + std::to_string(ExporterPort)});
    }

    static void TearDownTestSuite()
    {
        // Null when the Prometheus test was skipped or filtered out, and reset then does nothing.
        // Otherwise the destructor sends SIGTERM and waits for the process to end while the
        // exporter it scrapes is still up.
        prometheus.reset();
        // Before the printers, with the silent one's poll under way: it is closed, not waited
        // for.
        exporter.reset();
        live.reset();
        switched.reset();
        silent.reset();
    }

    static std::unique_ptr<SimulatedPrinter> live;
    static std::unique_ptr<SimulatedPrinter> switched;
    static std::unique_ptr<SimulatedPrinter> silent;
    static std::unique_ptr<RunningTp7xx> exporter;
    // Started by one test but held by the suite, so it is also ended when that test fails part
    // way.
    static std::unique_ptr<tp7xx::test::ProgramProcess> prometheus;
};

std::unique_ptr<SimulatedPrinter> ExporterSiteTest::live;
std::unique_ptr<SimulatedPrinter> ExporterSiteTest::switched;
std::unique_ptr<SimulatedPrinter> ExporterSiteTest::silent;
std::unique_ptr<RunningTp7xx> ExporterSiteTest::exporter;
std::unique_ptr<tp7xx::test::ProgramProcess> ExporterSiteTest::prometheus;

// The value of one series in the metrics text, or -1 when it is absent, so a missing series also
// fails a comparison with 0. `series` must match the text exactly, label order included.
double SampleValue(const std::string& metrics, const std::string& series)
{
    // The added newline lets the first line match too, and the trailing space keeps a series from
    // matching a longer name. It also shifts positions by one, so `at` is where the series starts
    // in `metrics`: for "a 1\nb 2\n" and "b", `at` is 4 and the number is read from 4 + 1 + 1 = 6.
    const auto at = ("\n" + metrics).find("\n" + series + " ");
    return at == std::string::npos ? -1 : std::stod(metrics.substr(at + series.size() + 1));
}

// Runs first: the silent printer's first poll is still waiting out its reply bound.
TEST_F(ExporterSiteTest, ScrapesAreAnsweredAtOnceWhileASilentPrinterWaitsOutItsReplyBound)
{
    tp7xx::test::HttpClient client(ExporterAddress, ExporterPort);
    // The exporter starts on its own thread, so the first requests may come before it listens.
    ASSERT_TRUE(Eventually([&] { return static_cast<bool>(client.Get("/metrics")); }));
    const std::string livePolls =
        "tp7xx_polls_total{printer=\"" + Live + "\",route=\"host\",line=\"1\"}";
    const std::string silentPolls =
        "tp7xx_polls_total{printer=\"" + Silent + "\",route=\"host\",line=\"4\"}";
    std::string metrics;
    auto slowest = SteadyClock::duration::zero();
    // At most 20 scrapes 200 ms apart, about 4 s of waiting, which stays well inside the silent
    // printer's 10 s. Five live polls at 300 ms normally end the loop sooner.
    for (int scrape = 0; scrape < 20; ++scrape) {
        const auto start = SteadyClock::now();
        const auto response = client.Get("/metrics");
        slowest = std::max(slowest, SteadyClock::now() - start);
        ASSERT_TRUE(response);
        metrics = response->body;
        if (SampleValue(metrics, livePolls) >= 5) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_LT(slowest, std::chrono::seconds(1));
    EXPECT_GE(SampleValue(metrics, livePolls), 5) << metrics;
    // Taken from the same scrape as the live count: one printer has been polled five times while
    // the other's first poll has not finished. The series must already be there with 0, as an
    // absent one gives -1.
    EXPECT_EQ(SampleValue(metrics, silentPolls), 0) << metrics;
    EXPECT_GE(SampleValue(metrics, "tp7xx_exporter_polls_in_flight"), 1) << metrics;

    // Its poll ends after 10 s, past every regular time it overlapped (one each 300 ms).
    ASSERT_TRUE(Eventually(
        [&] {
            // A failed request empties `metrics`, which reads as -1 and is tried again. The text
            // that ends the wait is the one the checks below use.
            const auto response = client.Get("/metrics");
            metrics = response ? response->body : "";
            return SampleValue(metrics, silentPolls) >= 1;
        },
        std::chrono::seconds(30)));
    // 10 s at one poll each 300 ms is about 33 skipped times; 30 leaves some room.
    EXPECT_GE(SampleValue(metrics, "tp7xx_exporter_polls_skipped_total"), 30) << metrics;
    const std::string bucket = "tp7xx_exporter_poll_duration_seconds_bucket";
    // Histogram buckets are cumulative, so the difference counts the polls that took more than 10
    // s and at most 30 s.
    EXPECT_GE(SampleValue(metrics, bucket + "{le=\"30\"}") -
                  SampleValue(metrics, bucket + "{le=\"10\"}"),
              1)
        << metrics;
}

TEST_F(ExporterSiteTest, PrometheusSeesEveryPrinterUpOrDownAndAStateChange)
{
    if (!tp7xx::test::HaveProgram("prometheus")) {
        GTEST_SKIP() << "prometheus is not installed (Debian's prometheus package)";
    }
    const std::string folder = TempFolder("prometheus");
    const std::string config = folder + "/prometheus.yml";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // Prometheus reads it.
    std::ofstream(config) << PrometheusConfig();
    prometheus = std::make_unique<tp7xx::test::ProgramProcess>(
        std::vector<std::string>{
            "prometheus", "--config.file=" + config, "--storage.tsdb.path=" + folder + "/data",
            "--web.listen-address=" + ExporterAddress + ":" + std::to_string(PrometheusPort),
            "--log.level=warn"},
        folder + "/prometheus.log");
    switched->Engine().SetPrintState(tp7xx::sim::PrintState::Printing);

    tp7xx::test::HttpClient client(ExporterAddress, PrometheusPort);
    // Each query must select exactly one series, since QueryValue gives nothing for several. The
    // live printer's tp7xx_up comes from both jobs, hence the job label. "> bool 0" turns a
    // growing counter into 1 or 0, so it can be compared with a fixed text.
    const struct {
        std::string query;
        const char* value;
    } expected[] = {
        {"tp7xx_up{job=\"tp7xx\",printer=\"" + Live + "\"}", "1"},
        {"tp7xx_up{job=\"tp7xx\",printer=\"" + Switched + "\"}", "1"},
        {"tp7xx_up{job=\"tp7xx\",printer=\"" + Refused + "\"}", "0"},
        {"tp7xx_up{job=\"tp7xx\",printer=\"" + Silent + "\"}", "0"},
        {"tp7xx_print_state{printer=\"" + Switched + "\",site=\"test\",state=\"printing\"}", "1"},
        {"tp7xx_print_state{job=\"tp7xx\",printer=\"" + Live + "\",state=\"idle\"}", "1"},
        {"tp7xx_poll_failures_total{printer=\"" + Refused + "\",reason=\"refused\"} > bool 0", "1"},
        {"tp7xx_poll_failures_total{printer=\"" + Silent + "\",reason=\"timeout\"} > bool 0", "1"},
        {"tp7xx_up{job=\"tp7xx-probe\",printer=\"" + Live + "\"}", "1"},
    };
    for (const auto& e : expected) {
        // Declared outside the lambda so that a failure can show the last value seen. No result
        // compares unequal to the expected text and is asked for again, up to 30 s for each query.
        std::optional<std::string> value;
        EXPECT_TRUE(Eventually(
            [&] {
                value = QueryValue(client, e.query);
                return value == std::string(e.value);
            },
            std::chrono::seconds(30)))
            << e.query << " = " << value.value_or("(no result)") << "\n"
            << tp7xx::test::RunCommand("cat '" + folder + "/prometheus.log'").output;
    }
}

TEST_F(ExporterSiteTest, TheStatusPageRendersInChromiumWithEveryPrinterAndTheReasons)
{
    if (!tp7xx::test::HaveProgram("chromium")) {
        GTEST_SKIP() << "chromium is not installed (Debian's chromium package)";
    }
    // Replaces whatever state an earlier test left, so this test also works when run alone.
    switched->Engine().SetPrintState(tp7xx::sim::PrintState::Error);
    tp7xx::test::HttpClient client(ExporterAddress, ExporterPort);
    // Every printer has had its first poll, the silent one too, and the error has been seen.
    ASSERT_TRUE(Eventually(
        [&] {
            // Chromium dumps the page once, so the page must have settled before it is started.
            const auto page = client.Get("/");
            return page && page->body.find("not polled yet") == std::string::npos &&
                   page->body.find("1 need attention") != std::string::npos;
        },
        std::chrono::seconds(30)));
    const std::string profile = TempFolder("chromium-profile");
    // Chromium refuses to run as root with its sandbox on, as in many containers.
    const std::string sandbox = geteuid() == 0 ? " --no-sandbox" : "";
    // `timeout` ends a hanging browser after 60 s with a nonzero status, which fails the check
    // below instead of blocking the suite.
    const auto run = tp7xx::test::RunCommand(
        "timeout 60 chromium --headless --disable-gpu --disable-quic --no-first-run "
        "--disable-background-networking --disable-component-update --disable-sync "
        "--user-data-dir='" +
        profile + "'" + sandbox + " --dump-dom 'http://" + ExporterAddress + ":" +
        std::to_string(ExporterPort) + "/' 2>'" + profile + "/stderr'");
    ASSERT_EQ(run.exitStatus, 0) << run.output
                                 << tp7xx::test::RunCommand("cat '" + profile + "/stderr'").output;
    const std::string& dom = run.output;
    EXPECT_NE(dom.find("<h1>TP7xx printers</h1>"), std::string::npos) << dom;
    // The printer in error answers, but cannot print: it needs attention, not green.
    EXPECT_NE(dom.find("1 ready, 1 need attention, 2 down"), std::string::npos) << dom;
    // The four printers are the four counted above: live is ready, switched needs attention,
    // refused and silent are down.
    for (const std::string& printer : {Live, Switched, Refused, Silent}) {
        EXPECT_NE(dom.find("<td>" + printer + "</td>"), std::string::npos) << printer;
    }
    EXPECT_NE(dom.find("cannot connect: Connection refused (refused)"), std::string::npos) << dom;
    EXPECT_NE(dom.find("the printer did not answer: Connection timed out (timeout)"),
              std::string::npos)
        << dom;
    EXPECT_NE(dom.find("<td class=\"state\">needs attention: error</td>"), std::string::npos)
        << dom;
    // The tag is left open in the search text, so the row may have further attributes after its
    // class.
    EXPECT_NE(dom.find("<tr class=\"attention\""), std::string::npos) << dom;
}

} // namespace
