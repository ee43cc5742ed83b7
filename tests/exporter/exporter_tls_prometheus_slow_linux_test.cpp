// A real Prometheus (Debian's) scrapes the exporter over TLS with basic authentication, as a
// site would run it (tls_config and basic_auth); the jobs with a wrong or no password see a
// 401 and the exporter down. Slow: Prometheus scrapes once a second and is waited for.
#include "exporter_process_linux.h"
#include "exporter_support.h"

#include <gtest/gtest.h>

namespace {

using tp7xx::test::Eventually;
using tp7xx::test::ProgramProcess;

// Addresses of this process's own (exporter_support.h); nothing listens on the printer's.
const std::string Address = tp7xx::test::SlowAddress(0);
const std::string Printer = tp7xx::test::SlowAddress(3);
const std::string Exporter = Address + ":9707";
// "scrape-secret", bcrypt at cost 5.
const std::string Hash = "$2b$05$2Gk/MI28qVawX9N3NjU0pugFrXZyYPt0pexRc7S728MvWnyJUxWn6";

// auth goes in as ready YAML, already indented to the job's level and ended by a newline, or as an
// empty string for a job that sends no credentials. Prometheus resolves the relative ca_file from
// the folder of its own configuration, so prometheus.yml must lie beside ca.crt.
std::string Job(const std::string& name, const std::string& auth)
{
    return "  - job_name: " + name +
           "\n    scheme: https\n    tls_config:\n      ca_file: ca.crt\n" + auth +
           "    static_configs:\n      - targets: ['" + Exporter + "']\n";
}

// The last error Prometheus has for a job's target, from its targets API.
std::string LastError(const tp7xx::test::HttpClient& client, const std::string& job)
{
    const auto reply = client.Get("/api/v1/targets");
    // Prometheus may not answer yet just after its start; the empty string lets the caller's wait
    // go on.
    if (!reply) {
        return {};
    }
    // With false as the last argument, a body that is not JSON gives a discarded value instead of
    // an exception.
    const auto json = nlohmann::json::parse(reply->body, nullptr, false);
    if (json.is_discarded()) {
        return {};
    }
    for (const auto& target : json["data"]["activeTargets"]) {
        if (target["labels"].value("job", "") == job) {
            return target.value("lastError", "");
        }
    }
    return {};
}

TEST(ExporterTlsPrometheusTest, PrometheusScrapesOverTlsWithBasicAuthAndIsRefusedWithoutIt)
{
    if (!tp7xx::test::HaveProgram("prometheus")) {
        GTEST_SKIP() << "prometheus is not installed (Debian's prometheus package)";
    }
    const std::string folder = tp7xx::test::MakeFolder("tls-prometheus");
    // The certificates are made for Address because the jobs check the server's name as well as
    // its CA.
    ASSERT_TRUE(tp7xx::test::MakeCertificates(folder, Address));
    std::ofstream(folder + "/web.yml")
        << "tls_server_config:\n  cert_file: server.crt\n  key_file: server.key\n"
           "basic_auth_users:\n  prometheus: "
        << Hash << "\n";
    // No printer answers at this address; the exporter still counts it as configured, which is
    // what tp7xx_exporter_printers is checked for below.
    ProgramProcess exporter({TP7XX_PROGRAM, "exporter", "--host", Printer, "--web.listen-address",
                             Exporter, "--web.config.file", folder + "/web.yml", "--interval",
                             "500"},
                            folder + "/exporter.log");
    // The temporary stream is closed at the end of this statement, so the whole file is written
    // before Prometheus is started on it.
    std::ofstream(folder + "/prometheus.yml")
        << "global:\n  scrape_interval: 1s\n  scrape_timeout: 1s\nscrape_configs:\n"
        << Job("tls",
               "    basic_auth:\n      username: prometheus\n      password: scrape-secret\n")
        << Job("wrong", "    basic_auth:\n      username: prometheus\n      password: wrong\n")
        << Job("none", "");
    ProgramProcess prometheus({"prometheus", "--config.file=" + folder + "/prometheus.yml",
                               "--storage.tsdb.path=" + folder + "/data",
                               "--web.listen-address=" + Address + ":9090", "--log.level=warn"},
                              folder + "/prometheus.log");
    const tp7xx::test::HttpClient client(Address, 9090);
    // The start time differs from run to run, so "> bool 0" turns it into a 1 that can be
    // compared; without bool the query would give the time itself.
    const struct {
        std::string query;
        const char* value;
    } expected[] = {
        {"up{job=\"tls\"}", "1"},
        {"tp7xx_exporter_printers{job=\"tls\"}", "1"},
        {"process_start_time_seconds{job=\"tls\"} > bool 0", "1"},
        {"up{job=\"wrong\"}", "0"},
        {"up{job=\"none\"}", "0"},
    };
    for (const auto& e : expected) {
        std::optional<std::string> value;
        EXPECT_TRUE(Eventually(
            [&] {
                // An empty optional equals no string, so a series that does not exist yet is not
                // taken for an up of 0.
                value = tp7xx::test::QueryValue(client, e.query);
                return value == std::string(e.value);
            },
            std::chrono::seconds(30)))
            << e.query << " = " << value.value_or("(no result)") << "\n"
            << prometheus.Output() << exporter.Output();
    }
    // An up of 0 would also follow from a failed connection or a bad certificate; the 401 in the
    // last error ties the failure to the credentials.
    for (const char* job : {"wrong", "none"}) {
        std::string error;
        EXPECT_TRUE(Eventually([&] {
            error = LastError(client, job);
            return error.find("401") != std::string::npos;
        })) << job
            << ": " << error;
    }
}

} // namespace
