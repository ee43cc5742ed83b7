// The exporter's web configuration as an administrator meets it: the exporter-toolkit's file
// read with its faults told by line, TLS (with and without client certificates) and basic
// authentication through curl against the real program, a plain request to the TLS port left
// without data, SIGHUP re-reading the file (a bad one keeps the old) and a YAML targets file (a
// printer added, the others' counters kept), SIGTERM in its own words, and the libraries mapped
// only when a configuration asks for them.
#include "exporter_process_linux.h"
#include "exporter_support.h"

#include "tools/exporter/web/web_config.h"
#include "tools/exporter/web/web_security.h"
#include "fakes/tools/simulated_printer.h"

#include <gtest/gtest.h>

namespace {

using namespace tp7xx::exporter::web;
using tp7xx::test::Eventually;
using tp7xx::test::FastAddress;
using tp7xx::test::ProgramProcess;
using tp7xx::test::RunCommand;

// "scrape-secret", bcrypt at cost 5 (the tests' own; a site's cost is 10 or more).
const std::string Hash = "$2b$05$2Gk/MI28qVawX9N3NjU0pugFrXZyYPt0pexRc7S728MvWnyJUxWn6";

// Holds one folder with certificates for a whole suite, since making them for each test would be
// slow and they do not change. Tests write their configurations beside them, which is why the YAML
// can name server.crt or ca.crt without a path.
class WebConfigTest : public testing::Test {
protected:
    // googletest calls this once per suite, before its first test. ExporterTlsTest inherits it and
    // is a suite of its own, so it runs again there and sets the same static folder anew.
    static void SetUpTestSuite()
    {
        folder = tp7xx::test::MakeFolder("web-config");
        ASSERT_TRUE(tp7xx::test::MakeCertificates(folder, FastAddress(0)));
    }

    // Replaces a file of the same name, which the table of faults and the reload test rely on. The
    // temporary stream is closed before the path is returned, so a reader started next finds the
    // complete text.
    static std::string Write(const std::string& name, const std::string& text)
    {
        const std::string path = folder + "/" + name;
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        return path;
    }

    // Static because SetUpTestSuite fills it before any fixture object exists.
    static std::string folder;
};

std::string WebConfigTest::folder;

TEST_F(WebConfigTest, AFileWithAFaultIsRefusedWithItsLineAndTheReason)
{
    const std::string tls = "tls_server_config:\n  cert_file: server.crt\n  key_file: server.key\n";
    // expected is a fragment of the message, in most cases starting with the line number. It is
    // searched for rather than compared whole, so that wording after it may vary, such as a TLS
    // library's own reason after the key file's name.
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"tls_server_confg:\n  cert_file: x\n", ":1: unknown key 'tls_server_confg' in the web "
                                                "configuration"},
        {tls + "  cipher_suites: [TLS_AES_128_GCM_SHA256]\n",
         ":4: 'cipher_suites' in tls_server_config is not supported by tp7xx exporter"},
        {tls + "  client_auth_type: RequireClientCert\n",
         ":4: client_auth_type 'RequireClientCert' is none of NoClientCert"},
        {tls + "  client_auth_type: RequireAndVerifyClientCert\n",
         ":4: client_auth_type RequireAndVerifyClientCert needs client_ca_file"},
        {tls + "  client_ca_file: ca.crt\n", ":4: client_ca_file is given but client_auth_type"},
        {tls + "  min_version: TLS13\n  max_version: TLS12\n", ":4: min_version is above"},
        {tls + "  min_version: SSL3\n", ":4: min_version 'SSL3' is none of TLS10"},
        {"tls_server_config:\n  cert_file: server.crt\n", ":1: tls_server_config needs key_file"},
        {"tls_server_config:\n  cert_file: missing.crt\n  key_file: server.key\n",
         ":2: cert_file '" + folder + "/missing.crt' does not exist"},
        {"tls_server_config:\n  cert_file: server.crt\n  key_file: client.key\n",
         ":1: tls_server_config: key_file '" + folder + "/client.key': "},
        {"tls_server_config:\n  cert_file: ca.key\n  key_file: server.key\n",
         ":1: tls_server_config: cert_file '" + folder + "/ca.key'"},
        {"basic_auth_users:\n  prometheus: scrape-secret\n",
         ":2: the password of user 'prometheus' is no bcrypt hash"},
        {"basic_auth_users:\n  prometheus: " + Hash + "\n  prometheus: " + Hash + "\n",
         ":3: 'prometheus' is given twice in basic_auth_users (first on line 2)"},
        {"basic_auth_users:\n  'a:b': " + Hash + "\n", ":2: the user name 'a:b' cannot be sent"},
        {"basic_auth_users:\n  bob: $2b$05$short\n", ":2: the password of user 'bob' is no bcrypt "
                                                     "hash"},
        {"basic_auth_users: [bob]\n", ":1: basic_auth_users must be a mapping"},
        {"http_server_config:\n  http2: maybe\n", ":2: http2 must be true or false"},
        {"http_server_config:\n  headers: {X: y}\n", ":2: 'headers' in http_server_config is not "
                                                     "supported"},
        {"tls_server_config: [\n", ": not YAML"},
        {"- a\n- b\n", ":1: the web configuration must be a mapping"},
    };
    // The cases share one file name, each overwriting the last. A case that loads without an
    // exception reaches ADD_FAILURE; an exception of another type leaves the loop and fails the
    // test through googletest.
    for (const auto& c : cases) {
        const std::string path = Write("bad.yml", c.text);
        try {
            WebSecurity::Load(path);
            ADD_FAILURE() << c.text << "was taken";
        } catch (const WebConfigError& error) {
            // rfind with position 0 looks at the start alone, so the message must begin with the
            // path, not merely contain it.
            EXPECT_EQ(std::string(error.what()).rfind(path, 0), 0u) << error.what();
            EXPECT_NE(std::string(error.what()).find(c.expected), std::string::npos)
                << c.text << "gave: " << error.what();
        }
    }
}

TEST_F(WebConfigTest, AGoodFileGivesItsSettingsWithFilesFromItsFolder)
{
    const std::string path = Write("good.yml", "# the toolkit's format\n"
                                               "tls_server_config:\n"
                                               "  cert_file: server.crt\n"
                                               "  key_file: " +
                                                   folder +
                                                   "/server.key\n"
                                                   "  client_auth_type: VerifyClientCertIfGiven\n"
                                                   "  client_ca_file: ca.crt\n"
                                                   "  min_version: TLS13\n"
                                                   "http_server_config:\n"
                                                   "  http2: false\n"
                                                   "basic_auth_users:\n"
                                                   "  prometheus: " +
                                                   Hash + "\n  grafana: '" + Hash + "'\n");
    const WebConfig config = ReadWebConfig(path);
    ASSERT_TRUE(config.tls);
    EXPECT_EQ(config.tls->certFile, folder + "/server.crt");
    EXPECT_EQ(config.tls->keyFile, folder + "/server.key");
    EXPECT_EQ(config.tls->clientCaFile, folder + "/ca.crt");
    EXPECT_EQ(config.tls->clientAuth, ClientAuth::VerifyClientCertIfGiven);
    // 0x0304 is the protocol's own number for TLS 1.3, the form in which the TLS13 of the file is
    // kept.
    EXPECT_EQ(config.tls->minVersion, 0x0304);
    ASSERT_EQ(config.users.size(), 2u);
    EXPECT_EQ(config.users[1].name, "grafana");
    EXPECT_EQ(config.users[1].line, 12);
    EXPECT_EQ(WebSecurity::Load(path)->Summary(), "TLS, basic authentication (2 users)");
    // An empty configuration, or empty sections, are plain HTTP without authentication.
    const auto plain =
        WebSecurity::Load(Write("plain.yml", "tls_server_config:\nbasic_auth_users: {}\n"));
    // A null pointer is how a part that is not configured shows itself, so callers must test for
    // it before use. A section with no value and one with an empty mapping both count as not
    // configured.
    EXPECT_EQ(plain->Tls(), nullptr);
    EXPECT_EQ(plain->Auth(), nullptr);
}

TEST_F(WebConfigTest, BasicAuthGrantsTheRightPasswordOnlyAndRemembersIt)
{
    const auto security =
        WebSecurity::Load(Write("users.yml", "basic_auth_users:\n  prometheus: " + Hash + "\n"));
    // auth is a plain pointer obtained from security, so security stays in scope until the last
    // check.
    const BasicAuth* auth = security->Auth();
    ASSERT_NE(auth, nullptr);
    // Each header is the base64 of user, colon and password. The wrong password has the right
    // length and differs in its last character, so a comparison that stopped early would let it
    // through.
    const std::string right = "Basic cHJvbWV0aGV1czpzY3JhcGUtc2VjcmV0"; // prometheus:scrape-secret
    const std::string wrong = "Basic cHJvbWV0aGV1czpzY3JhcGUtc2VjcmV1"; // prometheus:scrape-secreu
    const std::string stranger = "Basic Z3Vlc3Q6c2NyYXBlLXNlY3JldA==";  // guest:scrape-secret
    // Null stands for a request that carries no credentials.
    EXPECT_EQ(auth->Check(nullptr), BasicAuth::Verdict::Denied);
    EXPECT_EQ(auth->Check(&wrong), BasicAuth::Verdict::Denied);
    // The password is right but the user is not in the file, so the name must count as well.
    EXPECT_EQ(auth->Check(&stranger), BasicAuth::Verdict::Denied);
    // The order matters here: the wrong password is tried before any success and again after the
    // right one has been remembered, so the memory must not open the door to other passwords of
    // the same user.
    EXPECT_EQ(auth->Check(&right), BasicAuth::Verdict::Granted);
    EXPECT_EQ(auth->Check(&right), BasicAuth::Verdict::Granted); // from the fast digest
    EXPECT_EQ(auth->Check(&wrong), BasicAuth::Verdict::Denied);  // and still not the wrong one
}

// Covers the whole path from the command line: the fault the loader reports must reach standard
// error with path and line, and the program must end by itself instead of serving without the
// authentication that was asked for.
TEST_F(WebConfigTest, TheToolStopsAtABadFileWithExitStatusTwo)
{
    const std::string path = Write("typo.yml", "basic_auth_users:\n  bob: hunter2\n");
    // Port 0 lets the system choose a free port, so another listener cannot be the reason for the
    // exit.
    const auto run =
        tp7xx::test::RunTp7xx({"exporter", "--host", FastAddress(2), "--web.config.file", path,
                               "--listen", FastAddress(0) + ":0"});
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_NE(run.err.find(path + ":2: the password of user 'bob' is no bcrypt hash"),
              std::string::npos)
        << run.err;
    // Standard output stays empty, so the fault is reported on standard error alone.
    EXPECT_EQ(run.out, "");
}

// The program as a service runs it, with TLS and basic authentication.
class ExporterTlsTest : public WebConfigTest {
protected:
    // Writes the configuration first, as the program reads it while starting, then waits for its
    // "listening on" line so that the first curl does not meet a closed port. The path is kept
    // because the reload test looks for it in the log.
    void Start(const std::string& config)
    {
        configPath = Write("web.yml", config);
        exporter = std::make_unique<ProgramProcess>(
            std::vector<std::string>{TP7XX_PROGRAM, "exporter", "--host", FastAddress(2),
                                     "--web.listen-address", Address(), "--web.config.file",
                                     configPath, "--interval", "200"},
            folder + "/exporter.log");
        ASSERT_TRUE(Eventually([&] {
            return exporter->Output().find("listening on") != std::string::npos;
        })) << exporter->Output();
    }

    // The port is fixed because RawExchange in the first test below names it too; the two must
    // change together.
    static std::string Address() { return FastAddress(0) + ":9708"; }

    // curl's status code (000 when no HTTP reply came) and what it received.
    static tp7xx::test::ProcessRun Curl(const std::string& options, const std::string& path)
    {
        // The cd lets options name ca.crt or client.key without a path. -w adds a newline and the
        // status after the body, so the last three characters of the output are the code, which
        // the tests cut off with substr. -m 5 ends a request that hangs after five seconds.
        return RunCommand("cd '" + folder + "' && curl -s -m 5 -w '\\n%{http_code}' " + options +
                          " 'https://" + Address() + path + "'");
    }

    std::string configPath;
    // A pointer, since the process can start only once a test has chosen its configuration.
    // googletest makes a new fixture for each test, so no exporter is shared between them.
    std::unique_ptr<ProgramProcess> exporter;
};

const std::string Tls = "tls_server_config:\n  cert_file: server.crt\n  key_file: server.key\n";
// Built from Hash, which is defined earlier in this file and so is initialized first.
const std::string Users = "basic_auth_users:\n  prometheus: " + Hash + "\n";

TEST_F(ExporterTlsTest, ScrapesNeedTlsAndTheRightPassword)
{
    if (!tp7xx::test::HaveProgram("curl")) {
        GTEST_SKIP() << "curl is not installed";
    }
    Start(Tls + Users);
    const auto good = Curl("--cacert ca.crt -u prometheus:scrape-secret", "/metrics");
    // The newline in front ties the name to the start of a line, so the HELP and TYPE comments of
    // the metrics format cannot match.
    EXPECT_NE(good.output.find("\ntp7xx_exporter_printers 1\n"), std::string::npos) << good.output;
    EXPECT_NE(good.output.find("\nprocess_resident_memory_bytes "), std::string::npos);
    EXPECT_EQ(good.output.substr(good.output.size() - 3), "200");
    // No credentials, a wrong password for a known user, and the right password for an unknown one
    // must look the same from outside. -i puts the reply's headers into the output, where the
    // challenge is looked for.
    for (const std::string& credentials : {std::string(), std::string("-u prometheus:wrong"),
                                           std::string("-u guest:scrape-secret")}) {
        const auto denied = Curl("--cacert ca.crt -i " + credentials, "/metrics");
        EXPECT_EQ(denied.output.substr(denied.output.size() - 3), "401") << credentials;
        EXPECT_NE(denied.output.find("WWW-Authenticate: Basic realm=\"tp7xx exporter\""),
                  std::string::npos)
            << denied.output;
        // A refused reply must not carry metrics in its body either.
        EXPECT_EQ(denied.output.find("tp7xx_up"), std::string::npos) << denied.output;
    }
    // Plain HTTP to the TLS port: no HTTP answer, no data.
    const std::string plain =
        tp7xx::test::RawExchange(FastAddress(0), 9708, "GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(plain.find("HTTP/"), std::string::npos) << plain;
    EXPECT_EQ(plain.find("tp7xx"), std::string::npos) << plain;

    // The libraries of a configuration with TLS and users, and no others of the kind.
    const std::string mapped = exporter->Mapped();
    // Read while the program still runs, as its mappings are gone after it exits.
    EXPECT_NE(mapped.find("libssl.so"), std::string::npos);
    EXPECT_NE(mapped.find("libcrypt.so"), std::string::npos);
    EXPECT_NE(mapped.find("libyaml-cpp.so"), std::string::npos);

    // An ordered stop by signal counts as success, hence exit status 0 and not death by the
    // signal. The log must name SIGTERM; the words with Ctrl-C belong to SIGINT, which the reload
    // test sends.
    exporter->Signal(SIGTERM);
    EXPECT_EQ(exporter->WaitForExit(std::chrono::seconds(10)), 0) << exporter->Output();
    EXPECT_NE(exporter->Output().find("tp7xx exporter: SIGTERM: stopping\n"), std::string::npos)
        << exporter->Output();
    EXPECT_NE(exporter->Output().find("tp7xx exporter: stopped (SIGTERM) after "),
              std::string::npos)
        << exporter->Output();
    EXPECT_EQ(exporter->Output().find("Ctrl-C"), std::string::npos) << exporter->Output();
}

TEST_F(ExporterTlsTest, AClientCertificateIsRequiredAndCheckedWhenTheFileSaysSo)
{
    if (!tp7xx::test::HaveProgram("curl")) {
        GTEST_SKIP() << "curl is not installed";
    }
    Start(Tls + "  client_auth_type: RequireAndVerifyClientCert\n  client_ca_file: ca.crt\n");
    const auto with = Curl("--cacert ca.crt --cert client.crt --key client.key", "/-/healthy");
    // Any HTTP status will do, as the question is whether TLS let the client through and not
    // whether the exporter calls itself healthy.
    EXPECT_NE(with.output.substr(with.output.size() - 3), "000") << with.output;
    const auto without = Curl("--cacert ca.crt", "/metrics");
    // The refusal happens in TLS, so there is no 401 to expect: curl gets no HTTP reply and
    // reports 000.
    EXPECT_EQ(without.output.substr(without.output.size() - 3), "000") << without.output;
    // A certificate no CA of the file signed.
    RunCommand("cd '" + folder +
               "' && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
               "-keyout other.key -out other.crt -subj /CN=stranger -days 2 2>/dev/null");
    // This certificate is signed by its own key, so it is well formed but does not lead to ca.crt.
    // It separates checking a certificate from merely asking for one.
    const auto stranger = Curl("--cacert ca.crt --cert other.crt --key other.key", "/metrics");
    EXPECT_EQ(stranger.output.substr(stranger.output.size() - 3), "000") << stranger.output;
}

TEST_F(ExporterTlsTest, SighupReadsTheFileAgainAndABadOneKeepsTheOld)
{
    if (!tp7xx::test::HaveProgram("curl")) {
        GTEST_SKIP() << "curl is not installed";
    }
    Start(Tls + Users);
    // Gives the one character after the gauge's name, or "none" when the scrape failed or lacks
    // it; "none" equals neither "0" nor "1", so a wait simply goes on. As it logs in as prometheus
    // over TLS, any digit it returns also proves that this user still gets in.
    const auto gauge = [&] {
        const auto scrape = Curl("--cacert ca.crt -u prometheus:scrape-secret", "/metrics");
        const std::string name = "\ntp7xx_exporter_config_last_reload_successful ";
        const auto at = scrape.output.find(name);
        return at == std::string::npos ? std::string("none")
                                       : scrape.output.substr(at + name.size(), 1);
    };
    // The gauge is 1 from the start, before any reload, so the change to 0 below must come from
    // the first SIGHUP.
    EXPECT_EQ(gauge(), "1");
    Write("web.yml", Tls + "basic_auth_users:\n  prometheus: scrape-secret\n");
    exporter->Signal(SIGHUP);
    // The scrape that reads the 0 was itself let in by the old hash, so the old users are still in
    // force although the file no longer holds a valid one.
    EXPECT_TRUE(Eventually([&] { return gauge() == "0"; })) << exporter->Output();
    EXPECT_NE(exporter->Output().find("reload failed, the configuration stays as it was: " +
                                      configPath + ":5: the password of user 'prometheus'"),
              std::string::npos)
        << exporter->Output();
    // A second user comes with a good file; the first still gets in.
    Write("web.yml", Tls + Users + "  grafana: " + Hash + "\n");
    exporter->Signal(SIGHUP);
    EXPECT_TRUE(Eventually([&] { return gauge() == "1"; })) << exporter->Output();
    // grafana was given the same hash, so the same password must work under the new name, which
    // the program did not know before this reload.
    const auto grafana = Curl("--cacert ca.crt -u grafana:scrape-secret", "/metrics");
    EXPECT_EQ(grafana.output.substr(grafana.output.size() - 3), "200");
    exporter->Signal(SIGINT);
    EXPECT_EQ(exporter->WaitForExit(std::chrono::seconds(10)), 0) << exporter->Output();
    EXPECT_NE(exporter->Output().find("tp7xx exporter: Ctrl-C: stopping"), std::string::npos)
        << exporter->Output();
}

// Finds a series by its exact text, labels and their order included, and gives its value, or -1 if
// it is absent; a counter cannot be negative, so -1 is free for that.
double Sample(const std::string& metrics, const std::string& series)
{
    const auto at = ("\n" + metrics).find("\n" + series + " ");
    // The newline put in front lets a series on the very first line match, and it makes the
    // position found the series' own place in metrics. For "a 5" and series "a", at is 0 and the
    // number starts at 0 + 1 + 1 = 2. stod stops at the end of the line.
    return at == std::string::npos ? -1 : std::stod(metrics.substr(at + series.size() + 1));
}

// The program as a service manager runs it, its targets in a YAML file_sd file (read through the
// YAML module): SIGHUP after a printer was added polls it from then on, and the printer that
// stays keeps its counters.
TEST(ExporterSighupTest, ATargetsFileReadAgainAddsAPrinterAndKeepsTheOthersCounters)
{
    tp7xx::test::SimulatedPrinter first(FastAddress(1), "exporter-sighup-first");
    tp7xx::test::SimulatedPrinter second(FastAddress(3), "exporter-sighup-second");
    const std::string folder = tp7xx::test::MakeFolder("sighup-targets");
    const std::string targets = folder + "/targets.yml";
    // hosts is the inside of a YAML list, with quotes and commas supplied by the caller. The label
    // site comes back in the metrics, so the series names below must carry it.
    const auto write = [&targets](const std::string& hosts) {
        std::ofstream(targets, std::ios::trunc)
            << "- targets: [" << hosts << "]\n  labels: {site: hall}\n";
    };
    write("'" + first.Host() + "'");
    ProgramProcess exporter({TP7XX_PROGRAM, "exporter", "--targets", targets,
                             "--web.listen-address", FastAddress(0) + ":9710", "--interval", "100"},
                            folder + "/exporter.log");
    const tp7xx::test::HttpClient client(FastAddress(0), 9710);
    std::string metrics;
    // Keeps the text in metrics as well as returning it, so the checks after a wait, and the
    // failure messages, look at the very scrape that ended it. Without a reply the text is empty
    // and Sample gives -1.
    const auto scrape = [&] {
        const auto response = client.Get("/metrics");
        metrics = response ? response->body : "";
        return metrics;
    };
    const std::string firstPolls =
        "tp7xx_polls_total{printer=\"" + first.Host() + "\",route=\"host\",site=\"hall\"}";
    const std::string secondPolls =
        "tp7xx_polls_total{printer=\"" + second.Host() + "\",route=\"host\",site=\"hall\"}";
    // At least 5 polls are gathered first so that a counter starting again from 0 would be noticed
    // after the reload.
    ASSERT_TRUE(Eventually([&] { return Sample(scrape(), firstPolls) >= 5; }))
        << exporter.Output() << metrics;
    EXPECT_EQ(Sample(metrics, secondPolls), -1);

    write("'" + first.Host() + "', '" + second.Host() + "'");
    // Taken before the signal, to be the floor for the first printer's counter afterwards.
    const double before = Sample(scrape(), firstPolls);
    exporter.Signal(SIGHUP);
    // The second printer has polls only if the reload started polling it; 3 shows that this goes
    // on rather than happening once.
    ASSERT_TRUE(Eventually([&] { return Sample(scrape(), secondPolls) >= 3; }))
        << exporter.Output() << metrics;
    // metrics is the scrape in which the second printer reached 3. A first counter begun anew at
    // the reload would stand near that number, below the 5 or more it had before.
    EXPECT_GE(Sample(metrics, firstPolls), before);
    EXPECT_NE(metrics.find("\ntp7xx_exporter_config_last_reload_successful 1\n"),
              std::string::npos);
    EXPECT_NE(exporter.Output().find("reloaded the configuration: 2 printers (were 1)"),
              std::string::npos)
        << exporter.Output();
    EXPECT_NE(exporter.Mapped().find("tp7xx-yaml.so"), std::string::npos);

    // A bad file keeps both and says where and why.
    std::ofstream(targets, std::ios::trunc) << "- targets: [" << first.Host() << "\n";
    // The list just written lacks its closing bracket, so the file cannot be parsed as YAML.
    exporter.Signal(SIGHUP);
    // The good reload left the gauge at 1, so a 0 can come only from this second signal.
    ASSERT_TRUE(Eventually([&] {
        return scrape().find("\ntp7xx_exporter_config_last_reload_successful 0\n") !=
               std::string::npos;
    })) << exporter.Output();
    // The second printer is still listed with its count, so the failed reload dropped neither it
    // nor its counter.
    EXPECT_GE(Sample(metrics, secondPolls), 3);
    EXPECT_NE(exporter.Output().find(
                  "reload failed, the configuration stays as it was: " + targets + ":"),
              std::string::npos)
        << exporter.Output();
    exporter.Signal(SIGTERM);
    EXPECT_EQ(exporter.WaitForExit(std::chrono::seconds(10)), 0) << exporter.Output();
}

// Looks in two places, as a library can arrive in two ways: ldd shows what the program is linked
// to, and the mappings of the running process show what it loaded afterwards by itself.
TEST(ExporterLibrariesTest, WithoutAWebConfigurationNeitherTlsNorYamlNorLibcryptIsLoaded)
{
    // TP7XX_PROGRAM is a string literal here, joined with its neighbours by the compiler, so the
    // quotes around the path reach the shell.
    const auto linked = RunCommand("ldd '" TP7XX_PROGRAM "'");
    ASSERT_EQ(linked.exitStatus, 0) << linked.output;
    // The ".so" endings keep libcrypt and libcrypto apart; plain "libcrypt" would match both.
    for (const char* library : {"libssl", "libcrypto.so", "libcrypt.so", "libyaml"}) {
        EXPECT_EQ(linked.output.find(library), std::string::npos) << library << "\n"
                                                                  << linked.output;
    }
    const std::string folder = tp7xx::test::MakeFolder("plain-exporter");
    ProgramProcess exporter({TP7XX_PROGRAM, "exporter", "--host", FastAddress(2),
                             "--web.listen-address", FastAddress(0) + ":9709"},
                            folder + "/exporter.log");
    ASSERT_TRUE(Eventually([&] {
        return exporter.Output().find("listening on http://") != std::string::npos;
    })) << exporter.Output();
    const std::string mapped = exporter.Mapped();
    // Besides the system libraries, the program's own modules must be absent, as they would bring
    // those libraries in.
    for (const char* library :
         {"libssl", "libcrypt.so", "libyaml", "tp7xx-exporter-", "tp7xx-yaml"}) {
        EXPECT_EQ(mapped.find(library), std::string::npos) << library;
    }
    exporter.Signal(SIGTERM);
    EXPECT_EQ(exporter.WaitForExit(std::chrono::seconds(10)), 0) << exporter.Output();
}

} // namespace
