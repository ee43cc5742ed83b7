// The Windows build's exporter: it serves over the same HTTP server as on Linux (Winsock under
// Wine), and a web configuration, whose libraries Debian does not build for Windows, is refused
// at start with the reason rather than served without what it asks.
#include "exporter_support.h"
#include "fakes/http_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace {

using tp7xx::test::FastAddress;

TEST(ExporterWindowsTest, ServesMetricsTheProcessFiguresAndThePage)
{
    tp7xx::test::RunningTp7xx exporter({"exporter", "--host", FastAddress(2),
                                        "--web.listen-address", FastAddress(0) + ":9707",
                                        "--interval", "200"});
    const tp7xx::test::HttpClient client(FastAddress(0), 9707);
    std::optional<tp7xx::test::HttpReply> metrics;
    ASSERT_TRUE(tp7xx::test::Eventually([&] {
        metrics = client.Get("/metrics");
        return metrics && metrics->body.find("tp7xx_up{printer=\"" + FastAddress(2) +
                                             "\",route=\"host\"} 0") != std::string::npos;
    })) << (metrics ? metrics->body : "(no answer)");
    EXPECT_EQ(metrics->status, 200);
    EXPECT_NE(metrics->body.find("\nprocess_cpu_seconds_total "), std::string::npos);
    EXPECT_NE(metrics->body.find("\nprocess_start_time_seconds "), std::string::npos);
    const auto page = client.Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    const auto missing = client.Get("/nothing");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
    const auto& run = exporter.Stop();
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_NE(run.out.find("listening on http://" + FastAddress(0) + ":9707/"), std::string::npos)
        << run.out;
}

// With a long interval no result is fresh a second after the start: each probe asks the
// printer now, and its answer is written to the socket by the fleet's thread (a non-blocking
// Winsock send beside the I/O thread's overlapped ones), whole, on one connection after another.
TEST(ExporterWindowsTest, AProbeAsksThePrinterNowAndItsAnswerComesWhole)
{
    tp7xx::test::RunningTp7xx exporter({"exporter", "--host", FastAddress(2),
                                        "--web.listen-address", FastAddress(0) + ":9708",
                                        "--interval", "60000"});
    const tp7xx::test::HttpClient client(FastAddress(0), 9708);
    ASSERT_TRUE(tp7xx::test::Eventually([&] {
        const auto ready = client.Get("/-/ready");
        return ready && ready->status == 200;
    }));
    for (int i = 0; i < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        const auto probe = client.Get("/probe?target=" + FastAddress(2),
                                      {{"X-Prometheus-Scrape-Timeout-Seconds", "5"}});
        ASSERT_TRUE(probe);
        EXPECT_EQ(probe->status, 200);
        EXPECT_NE(probe->body.find("\ntp7xx_up 0\n"), std::string::npos) << probe->body;
        EXPECT_NE(probe->body.find("tp7xx_probe_failure_reason{reason=\"refused\"} 1"),
                  std::string::npos)
            << probe->body;
        EXPECT_EQ(probe->body.back(), '\n');
    }
    EXPECT_EQ(exporter.Stop().exitStatus, 0);
}

TEST(ExporterWindowsTest, AWebConfigurationIsRefusedWithTheReason)
{
    const std::string path = testing::TempDir() + "tp7xx-web.yml";
    std::ofstream(path) << "basic_auth_users:\n  prometheus: x\n";
    const auto run =
        tp7xx::test::RunTp7xx({"exporter", "--host", FastAddress(2), "--web.config.file", path,
                               "--listen", FastAddress(0) + ":0"});
    EXPECT_EQ(run.exitStatus, 2) << run.err;
    EXPECT_NE(run.err.find(path + ": this Windows build of tp7xx has no YAML reader (yaml-cpp) "
                                  "for --web.config.file"),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
}

TEST(ExporterWindowsTest, RunningAsTheServiceOutsideTheServiceManagerIsAUsageError)
{
    const auto run = tp7xx::test::RunTp7xx({"exporter", "--service", "run", "--host",
                                            FastAddress(2), "--listen", FastAddress(0) + ":0"});
    EXPECT_EQ(run.exitStatus, 2) << run.err;
    EXPECT_NE(run.err.find("--service run is for the service manager"), std::string::npos)
        << run.err;
}

} // namespace
