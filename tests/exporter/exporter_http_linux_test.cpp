// The exporter as Prometheus and people meet it over HTTP: the three paths, the 403 for a printer
// that is not configured, the 4xx for requests no client should send, an address it cannot
// listen on, and Prometheus' own checks of its output and of the shipped rules and configuration.
#include "exporter_support.h"
#include "exporter_support_linux.h"

#include "tools/support/simulated_printer.h"

#include <gtest/gtest.h>

namespace {

using tp7xx::test::Eventually;
using tp7xx::test::FastAddress;
using tp7xx::test::RunningTp7xx;
using tp7xx::test::SimulatedPrinter;

constexpr int Port = 9707;

class ExporterHttpTest : public testing::Test {
protected:
    ExporterHttpTest()
        : printer(FastAddress(1), "exporter-http"),
          exporter({"exporter", "--host", printer.Host(), "--host", FastAddress(2), "--listen",
                    FastAddress(0) + ":" + std::to_string(Port), "--interval", "200"}),
          client(FastAddress(0), Port)
    {
    }

    // The metrics once both printers have been polled.
    std::string PolledMetrics()
    {
        std::string body;
        Eventually([&] {
            const auto response = client.Get("/metrics");
            body = response ? response->body : "";
            return body.find("tp7xx_up{printer=\"--host " + FastAddress(2) + "\"} 0") !=
                   std::string::npos;
        });
        return body;
    }

    SimulatedPrinter printer;
    RunningTp7xx exporter;
    tp7xx::test::HttpClient client;
};

TEST_F(ExporterHttpTest, MetricsProbesAndThePageForConfiguredPrintersOnly)
{
    const std::string metrics = PolledMetrics();
    EXPECT_NE(metrics.find("tp7xx_up{printer=\"--host " + printer.Host() + "\"} 1"),
              std::string::npos)
        << metrics;
    const auto scrape = client.Get("/metrics");
    ASSERT_TRUE(scrape);
    EXPECT_EQ(scrape->Header("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");

    const auto probe = client.Get("/probe?target=--host%20" + printer.Host());
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->status, 200);
    EXPECT_NE(probe->body.find("\ntp7xx_up 1\n"), std::string::npos) << probe->body;
    const auto refused = client.Get("/probe?target=--host%20" + FastAddress(2));
    ASSERT_TRUE(refused);
    EXPECT_NE(refused->body.find("tp7xx_probe_failure_reason{reason=\"refused\"} 1"),
              std::string::npos)
        << refused->body;
    for (const std::string& other :
         {"--host%20" + FastAddress(3), "--host%20" + printer.Host() + ":9101",
          std::string("--device%20/dev/usb/lp0")}) {
        const auto forbidden = client.Get("/probe?target=" + other);
        ASSERT_TRUE(forbidden);
        EXPECT_EQ(forbidden->status, 403) << other;
    }

    const auto page = client.Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("cannot connect: Connection refused (refused)"), std::string::npos)
        << page->body;
    EXPECT_EQ(client.Head("/")->status, 200);

    const auto run = exporter.Stop();
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_NE(run.out.find("listening on http://" + FastAddress(0) + ":9707/"), std::string::npos)
        << run.out;
}

TEST_F(ExporterHttpTest, RequestsNoClientShouldSendGetClientErrorsAndTheServerGoesOn)
{
    PolledMetrics();
    const struct {
        std::string request;
        const char* status;
    } cases[] = {
        {"GARBAGE\r\n\r\n", "HTTP/1.1 400"},
        {"GET /" + std::string(20000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 414"},
        {"GET /probe?target=%ZZ HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", "HTTP/1.1 4"},
        {"GET /probe?target=%FF%FE HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
         "HTTP/1.1 400"},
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
    for (const std::string& file : {metrics, probed}) {
        const auto check = tp7xx::test::RunCommand("promtool check metrics < '" + file + "'");
        EXPECT_EQ(check.exitStatus, 0) << check.output;
        EXPECT_EQ(check.output, "") << check.output;
    }
    const std::string dir = TP7XX_EXPORTER_PACKAGING_DIR;
    const auto rules =
        tp7xx::test::RunCommand("promtool check rules '" + dir + "/tp7xx-alerts.yml'");
    EXPECT_EQ(rules.exitStatus, 0) << rules.output;
    EXPECT_NE(rules.output.find("SUCCESS: 6 rules found"), std::string::npos) << rules.output;
    const auto config =
        tp7xx::test::RunCommand("promtool check config '" + dir + "/prometheus-example.yml'");
    EXPECT_EQ(config.exitStatus, 0) << config.output;
}

TEST(ExporterListenTest, AnAddressItCannotListenOnEndsWithTheReason)
{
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
