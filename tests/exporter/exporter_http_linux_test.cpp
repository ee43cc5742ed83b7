// The exporter as Prometheus and people meet it over HTTP: its paths, the 403 for a printer that
// is not configured, a probe of a silent printer answered within the scrape's time-out, a reload
// that adds a printer and keeps the others' counters, the 4xx for requests no client should send,
// an address it cannot listen on, and Prometheus' own checks of its output and of the shipped
// rules and configuration.
#include "exporter_support.h"
#include "exporter_support_linux.h"

#include "fakes/tools/simulated_printer.h"

#include <gtest/gtest.h>

namespace {

using tp7xx::test::Eventually;
using tp7xx::test::FastAddress;
using tp7xx::test::RunningTp7xx;
using tp7xx::test::SimulatedPrinter;

// The expected messages about listening spell this port out as ":9707", so a change here has to be
// made there too.
constexpr int Port = 9707;

// One exporter over three configured addresses with three outcomes: a simulated printer that
// answers, an address where the fixture starts no printer, whose connections are refused, and a
// printer that never answers. FastAddress(0) is the exporter's own listening address.
class ExporterHttpTest : public testing::Test {
protected:
    ExporterHttpTest()
        : printer(FastAddress(1), "exporter-http"),
          silent(FastAddress(3), "exporter-http-silent", Silent()),
          exporter({"exporter", "--host", printer.Host(), "--host", FastAddress(2), "--host",
                    silent.Host(), "--listen", FastAddress(0) + ":" + std::to_string(Port),
                    "--interval", "200"}),
          client(FastAddress(0), Port)
    {
    }

    // The metrics once both printers have been polled.
    std::string PolledMetrics()
    {
        std::string body;
        // A request without a response empties the body, so the search fails and the next try
        // starts afresh. The wait ends at the 0 for FastAddress(2), a sample that has to come from
        // a finished poll. The result of Eventually is dropped: when the time runs out, the caller
        // gets the last body and its own checks report it.
        Eventually([&] {
            const auto response = client.Get("/metrics");
            body = response ? response->body : "";
            return body.find("tp7xx_up{printer=\"" + FastAddress(2) + "\",route=\"host\"} 0") !=
                   std::string::npos;
        });
        return body;
    }

    static tp7xx::sim::PrinterState Silent()
    {
        // Static, so it needs nothing of the fixture, which is still being built when the
        // initialiser list calls it. A printer in this state leads to the reason "timeout", where
        // FastAddress(2) gives "refused".
        auto state = tp7xx::sim::PrinterState::Default();
        state.faults.neverAnswer = true;
        return state;
    }

    // Members are built in this order and destroyed in reverse: both printers exist before the
    // exporter is given their addresses, and they outlive it.
    SimulatedPrinter printer;
    SimulatedPrinter silent;
    RunningTp7xx exporter;
    tp7xx::test::HttpClient client;
};

TEST_F(ExporterHttpTest, MetricsProbesAndThePageForConfiguredPrintersOnly)
{
    const std::string metrics = PolledMetrics();
    EXPECT_NE(metrics.find("tp7xx_up{printer=\"" + printer.Host() + "\",route=\"host\"} 1"),
              std::string::npos)
        << metrics;
    const auto scrape = client.Get("/metrics");
    ASSERT_TRUE(scrape);
    EXPECT_EQ(scrape->Header("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");

    // The target is written as on the command line, with %20 for the space. The line breaks around
    // the expected sample tie it to a whole line, so neither a longer series name nor a value such
    // as 10 can match.
    const auto probe = client.Get("/probe?target=--host%20" + printer.Host());
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->status, 200);
    EXPECT_NE(probe->body.find("\ntp7xx_up 1\n"), std::string::npos) << probe->body;
    const auto refused = client.Get("/probe?target=--host%20" + FastAddress(2));
    ASSERT_TRUE(refused);
    EXPECT_NE(refused->body.find("tp7xx_probe_failure_reason{reason=\"refused\"} 1"),
              std::string::npos)
        << refused->body;
    // A bare address names the same configured printer as the form with --host.
    const auto bare = client.Get("/probe?target=" + printer.Host());
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->status, 200) << bare->body;
    // Near misses as well as strangers: an address that was not configured, the configured printer
    // with a port written out, and device paths where only hosts were given.
    for (const std::string& other :
         {"--host%20" + FastAddress(4), "--host%20" + printer.Host() + ":9101",
          std::string("--device%20/dev/usb/lp0"), std::string("--device%20/etc/shadow"),
          std::string("--device%20/root")}) {
        const auto forbidden = client.Get("/probe?target=" + other);
        ASSERT_TRUE(forbidden);
        EXPECT_EQ(forbidden->status, 403) << other;
        EXPECT_NE(forbidden->body.find("is not one of the exporter's printers"), std::string::npos)
            << forbidden->body;
    }
    EXPECT_EQ(client.Get("/-/healthy")->status, 200);

    const auto page = client.Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    // The page gives the reason in words for the address that refuses connections, not just that
    // it is down.
    EXPECT_NE(page->body.find("cannot connect: Connection refused (refused)"), std::string::npos)
        << page->body;
    EXPECT_EQ(client.Head("/")->status, 200);

    const auto run = exporter.Stop();
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_NE(run.out.find("listening on http://" + FastAddress(0) + ":9707/"), std::string::npos)
        << run.out;
}

// An answer that comes from another thread (the fleet's, the deadline's) is written to the
// socket there, and the I/O thread carries the connection on: requests sent one behind the other
// on one connection each get their own answer, whole and in order.
TEST_F(ExporterHttpTest, RequestsBehindOneAnotherOnOneConnectionGetTheirAnswersInOrder)
{
    PolledMetrics();
    // Ends after the Host line without the blank line that closes a head, so each use below adds
    // its own "\r\n".
    const std::string probe = "GET /probe?target=" + printer.Host() + " HTTP/1.1\r\nHost: x\r\n";
    // Five requests go out together: a probe, the same as HEAD, a probe of the silent printer
    // limited to 1 s, the first probe again, and a health check. Only the last asks for the
    // connection to be closed, which is what ends the reading below.
    const std::string requests =
        probe + "\r\n" + "HEAD /probe?target=" + printer.Host() + " HTTP/1.1\r\nHost: x\r\n\r\n" +
        "GET /probe?target=" + silent.Host() +
        " HTTP/1.1\r\nHost: x\r\nX-Prometheus-Scrape-Timeout-Seconds: 1\r\n\r\n" + probe + "\r\n" +
        "GET /-/healthy HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    const std::string replies =
        tp7xx::test::RawExchange(FastAddress(0), Port, requests, tp7xx::test::ReadUntil::Close);
    // Each answer's head and, by its length, body (none for HEAD).
    std::vector<std::pair<std::string, std::string>> answers;
    // Each round moves past one answer: with a head of 100 bytes, blank line included, and a
    // Content-Length of 27, the next answer starts 127 bytes further on. A wrong length would make
    // the following head start in the wrong place and fail the checks.
    for (std::size_t at = 0; at < replies.size();) {
        const std::size_t end = replies.find("\r\n\r\n", at);
        ASSERT_NE(end, std::string::npos) << replies.substr(at);
        const std::string head = replies.substr(at, end + 4 - at);
        const std::size_t field = head.find("Content-Length: ");
        ASSERT_NE(field, std::string::npos) << head;
        // With one answer stored, this is the second, the one to HEAD: it must state a length, but
        // no body follows, and skipping that many bytes would swallow the next answer. The 16 is
        // the length of "Content-Length: "; stoul stops at the line's end.
        const std::size_t length = answers.size() == 1 ? 0 : std::stoul(head.substr(field + 16));
        answers.emplace_back(head, replies.substr(end + 4, length));
        at = end + 4 + length;
    }
    ASSERT_EQ(answers.size(), 5u) << replies;
    for (const auto& answer : answers) {
        EXPECT_EQ(answer.first.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer.first;
    }
    // The slow probe is third, so its timeout must show up at index 2 and the quick answers asked
    // for after it must still come behind it.
    EXPECT_NE(answers[0].second.find("\ntp7xx_up 1\n"), std::string::npos) << answers[0].second;
    EXPECT_NE(answers[2].second.find("tp7xx_probe_failure_reason{reason=\"timeout\"} 1"),
              std::string::npos)
        << answers[2].second;
    EXPECT_NE(answers[3].second.find("\ntp7xx_up 1\n"), std::string::npos) << answers[3].second;
    EXPECT_EQ(answers[4].second, "tp7xx exporter is healthy.\n");
}

TEST_F(ExporterHttpTest, RequestsNoClientShouldSendGetClientErrorsAndTheServerGoesOn)
{
    PolledMetrics();
    // The statuses are compared as prefixes, so "HTTP/1.1 4" accepts whichever 4xx the broken
    // escape gets. The %FF%FE target decodes to bytes that are not UTF-8 and is refused like
    // another unknown printer. The POST announces a body but sends none, so its 413 has to come
    // from the head alone.
    const struct {
        std::string request;
        const char* status;
    } cases[] = {
        {"GARBAGE\r\n\r\n", "HTTP/1.1 400"},
        {"GET /" + std::string(20000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 414"},
        {"GET /probe?target=%ZZ HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", "HTTP/1.1 4"},
        {"GET /probe?target=%FF%FE HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
         "HTTP/1.1 403"},
        {"DELETE /metrics HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", "HTTP/1.1 405"},
        {"POST /metrics HTTP/1.1\r\nHost: x\r\nContent-Length: 999999999\r\n\r\n", "HTTP/1.1 413"},
    };
    for (const auto& c : cases) {
        const std::string reply = tp7xx::test::RawExchange(FastAddress(0), Port, c.request);
        EXPECT_EQ(reply.rfind(c.status, 0), 0u) << c.request.substr(0, 60) << "\n"
                                                << reply.substr(0, 200);
    }
    const auto after = client.Get("/metrics");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->status, 200);
}

// Prometheus sends its scrape time-out; a printer that has not answered by then (less the offset)
// is reported down with the reason, in time for Prometheus to keep the answer.
TEST_F(ExporterHttpTest, AProbeOfASilentPrinterAnswersWithinTheScrapesTimeOut)
{
    PolledMetrics();
    const auto start = std::chrono::steady_clock::now();
    const auto probe = client.Get("/probe?target=" + silent.Host(),
                                  {{"X-Prometheus-Scrape-Timeout-Seconds", "2"}});
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->status, 200);
    EXPECT_LT(took, std::chrono::seconds(2));
    // The lower bound shows that the exporter gave the printer most of the 2 s: the answer may
    // come at most 600 ms early.
    EXPECT_GE(took, std::chrono::milliseconds(1400));
    EXPECT_NE(probe->body.find("\ntp7xx_up 0\n"), std::string::npos) << probe->body;
    EXPECT_NE(probe->body.find("tp7xx_probe_failure_reason{reason=\"timeout\"} 1"),
              std::string::npos)
        << probe->body;
}

TEST_F(ExporterHttpTest, PrometheusToolsAcceptTheOutputTheRulesAndTheExampleConfiguration)
{
    if (!tp7xx::test::HaveProgram("promtool")) {
        GTEST_SKIP() << "promtool is not installed (Debian's prometheus package)";
    }
    const std::string metrics =
        tp7xx::test::WriteTempFile("tp7xx-exporter-metrics.txt", PolledMetrics());
    const auto probe = client.Get("/probe?target=--host%20" + printer.Host());
    ASSERT_TRUE(probe);
    const std::string probed = tp7xx::test::WriteTempFile("tp7xx-exporter-probe.txt", probe->body);
    // The two outputs differ in form, since the probe's series carry no printer label. Empty
    // output is required besides exit status 0, so a mere remark from promtool fails the test too.
    for (const std::string& file : {metrics, probed}) {
        const auto check = tp7xx::test::RunCommand("promtool check metrics < '" + file + "'");
        EXPECT_EQ(check.exitStatus, 0) << check.output;
        EXPECT_EQ(check.output, "") << check.output;
    }
    const std::string dir = TP7XX_EXPORTER_PACKAGING_DIR;
    const auto rules =
        tp7xx::test::RunCommand("promtool check rules '" + dir + "/tp7xx-alerts.yml'");
    EXPECT_EQ(rules.exitStatus, 0) << rules.output;
    // The count is that of the rules in tp7xx-alerts.yml; adding or removing one there means
    // changing it here.
    EXPECT_NE(rules.output.find("SUCCESS: 6 rules found"), std::string::npos) << rules.output;
    const auto config =
        tp7xx::test::RunCommand("promtool check config '" + dir + "/prometheus-example.yml'");
    EXPECT_EQ(config.exitStatus, 0) << config.output;
}

double Sample(const std::string& metrics, const std::string& series)
{
    // The added line break lets a series on the first line match and also shifts the result by
    // one, so the position found is where the series starts in the unpadded text. For "a 5" and
    // series "a" that is 0, and the number is read from 0 + 1 + 1 = 2. An absent series gives -1,
    // which fails the comparisons with counts below.
    const auto at = ("\n" + metrics).find("\n" + series + " ");
    return at == std::string::npos ? -1 : std::stod(metrics.substr(at + series.size() + 1));
}

// POST /-/reload as SIGHUP does it: the printer added to the file is polled, the others keep
// their counters; a bad file keeps them all and says why.
TEST(ExporterReloadTest, AReloadAddsAPrinterAndKeepsTheCountersOfTheRest)
{
    SimulatedPrinter first(FastAddress(1), "exporter-reload-first");
    SimulatedPrinter second(FastAddress(3), "exporter-reload-second");
    const std::string targets = tp7xx::test::WriteTempFile(
        "tp7xx-exporter-reload.json",
        "[{\"targets\": [\"" + first.Host() + "\"], \"labels\": {\"site\": \"a\"}}]");
    RunningTp7xx exporter({"exporter", "--targets", targets, "--listen",
                           FastAddress(0) + ":" + std::to_string(Port), "--interval", "100"});
    tp7xx::test::HttpClient client(FastAddress(0), Port);
    const std::string firstPolls =
        "tp7xx_polls_total{printer=\"" + first.Host() + "\",route=\"host\",site=\"a\"}";
    std::string metrics;
    // Keeps the last body in metrics, so that later checks and failure messages see the same
    // scrape that ended a wait.
    const auto scrape = [&] {
        const auto response = client.Get("/metrics");
        metrics = response ? response->body : "";
        return metrics;
    };
    // Five polls first, so that a lost counter would show: restarted by the reload, it would stand
    // near 3 when the second printer reaches 3, below the value noted before.
    ASSERT_TRUE(Eventually([&] { return Sample(scrape(), firstPolls) >= 5; })) << metrics;
    EXPECT_EQ(client.Get("/-/ready")->status, 200);

    tp7xx::test::WriteTempFile("tp7xx-exporter-reload.json",
                               "[{\"targets\": [\"" + first.Host() + "\", \"" + second.Host() +
                                   "\"], \"labels\": {\"site\": \"a\"}}]");
    const double before = Sample(scrape(), firstPolls);
    const auto reloaded = client.Post("/-/reload");
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(reloaded->status, 200) << reloaded->body;
    const std::string secondPolls =
        "tp7xx_polls_total{printer=\"" + second.Host() + "\",route=\"host\",site=\"a\"}";
    ASSERT_TRUE(Eventually([&] { return Sample(scrape(), secondPolls) >= 3; })) << metrics;
    EXPECT_GE(Sample(metrics, firstPolls), before);
    EXPECT_TRUE(metrics.find("\ntp7xx_exporter_config_last_reload_successful 1\n") !=
                std::string::npos);

    // JSON cut off inside a string, written under the name the exporter was started with.
    tp7xx::test::WriteTempFile("tp7xx-exporter-reload.json", "[{\"targets\": [\"");
    const auto refused = client.Post("/-/reload");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 500);
    EXPECT_NE(refused->body.find("no JSON"), std::string::npos) << refused->body;
    ASSERT_TRUE(Eventually([&] {
        return scrape().find("\ntp7xx_exporter_config_last_reload_successful 0\n") !=
               std::string::npos;
    }));
    // The second printer came with the earlier reload, so its surviving counter shows that the
    // last good configuration is still in use.
    EXPECT_GE(Sample(metrics, secondPolls), 3);
    const auto run = exporter.Stop();
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_NE(run.err.find("reload failed, the configuration stays as it was"), std::string::npos)
        << run.err;
}

TEST(ExporterListenTest, AnAddressItCannotListenOnEndsWithTheReason)
{
    // The test occupies the address itself and holds it until the run has ended, so the exporter's
    // own attempt to listen there must fail.
    const int taken = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(Port);
    inet_pton(AF_INET, FastAddress(4).c_str(), &address.sin_addr);
    ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(taken, 1), 0);
    const auto run = tp7xx::test::RunTp7xx({"exporter", "--host", FastAddress(2), "--listen",
                                            FastAddress(4) + ":" + std::to_string(Port)});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.err.find("cannot listen on " + FastAddress(4) + ":9707: Address already in use"),
              std::string::npos)
        << run.err;
    close(taken);
}

} // namespace
