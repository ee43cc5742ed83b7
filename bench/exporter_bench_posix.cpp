// tp7xx exporter at 1000 and 4000 printers (the responders of one process of their own, the
// exporter the tp7xx program itself, polling every 5 s): a probe against one C API status call
// of a printer of the same responders; /metrics p99 over 1000 scrapes as Prometheus makes them
// (one kept connection, gzip taken), and scrapes without gzip beside; the exporter's peak
// resident memory over those scrapes against its resident memory before them; at 1000, the
// status page's size and the time headless Chromium takes to render it against the time it
// takes for a page of one line.
#include "bench/fleet_bench.h"
#include "bench/sections.h"

#include "native/export/tp7xx.h"
#include "tools/exporter/gzip_text.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tp7xx::bench {
namespace {

using Clock = std::chrono::steady_clock;

const char* const ExporterHost = "127.0.0.99";
constexpr int ExporterPort = 9707;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// One request on a connection of its own; the body, empty when none came.
std::string Get(const std::string& path, const std::string& headers = {}, int* status = nullptr)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(ExporterPort);
    inet_pton(AF_INET, ExporterHost, &peer.sin_addr);
    std::string reply;
    if (connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) == 0) {
        const std::string request =
            "GET " + path + " HTTP/1.1\r\nHost: bench\r\n" + headers + "Connection: close\r\n\r\n";
        send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        std::vector<char> buffer(1 << 20);
        for (ssize_t n; (n = recv(fd, buffer.data(), buffer.size(), 0)) > 0;) {
            reply.append(buffer.data(), static_cast<std::size_t>(n));
        }
    }
    close(fd);
    if (status != nullptr) {
        *status = reply.size() > 12 ? std::atoi(reply.c_str() + 9) : 0;
    }
    const auto body = reply.find("\r\n\r\n");
    return body == std::string::npos ? std::string() : reply.substr(body + 4);
}

// The exporter, the tp7xx program as a service runs it, until the object goes.
class ExporterProcess {
public:
    explicit ExporterProcess(const std::string& targets)
    {
        pid = fork();
        if (pid == 0) {
            const std::string listen =
                std::string(ExporterHost) + ":" + std::to_string(ExporterPort);
            const int quiet = open("/dev/null", O_WRONLY);
            if (quiet >= 0) {
                dup2(quiet, STDOUT_FILENO);
                close(quiet);
            }
            execl(TP7XX_CLI_PROGRAM, TP7XX_CLI_PROGRAM, "exporter", "--targets", targets.c_str(),
                  "--listen", listen.c_str(), "--interval", "5000", static_cast<char*>(nullptr));
            _exit(127);
        }
        // Ready once every printer has had its first poll (spread over the first interval).
        const auto until = Clock::now() + std::chrono::seconds(60);
        int status = 0;
        while (Clock::now() < until) {
            Get("/-/ready", {}, &status);
            if (status == 200) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        Stop();
        throw std::runtime_error("the exporter did not become ready");
    }
    ~ExporterProcess() { Stop(); }
    ExporterProcess(const ExporterProcess&) = delete;
    ExporterProcess& operator=(const ExporterProcess&) = delete;

    // kB, from /proc: VmRSS now, or VmHWM (the peak since the last ResetPeak).
    double Kilobytes(const char* field) const
    {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind(field, 0) == 0) {
                return std::atof(line.c_str() + std::string(field).size() + 1);
            }
        }
        return 0;
    }
    void ResetPeak() const { std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5"; }

private:
    void Stop()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }
    pid_t pid = -1;
};

double Percentile(std::vector<double> values, double share)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0
                          : values[std::min(values.size() - 1,
                                            static_cast<std::size_t>(share * values.size()))];
}

double CApiStatus(const std::string& address)
{
    const auto start = Clock::now();
    tp7xx_printer* printer = nullptr;
    std::uint8_t record[32];
    if (tp7xx_open_host(address.c_str(), &printer) != 0 ||
        tp7xx_read_status(printer, record, sizeof record) != 0) {
        tp7xx_close(printer);
        throw std::runtime_error("the C API's status call failed");
    }
    tp7xx_close(printer);
    return Seconds(Clock::now() - start);
}

// One connection kept for every request, as Prometheus keeps its scrapes' connections.
class KeptConnection {
public:
    KeptConnection() { Connect(); }
    ~KeptConnection() { close(fd); }
    KeptConnection(const KeptConnection&) = delete;
    KeptConnection& operator=(const KeptConnection&) = delete;

    // The server closes a kept connection after a few requests; a new one is made then, as a
    // client does.
    std::string Get(const std::string& path, const std::string& headers)
    {
        try {
            return Exchange(path, headers);
        } catch (const std::runtime_error&) {
            close(fd);
            Connect();
            return Exchange(path, headers);
        }
    }

private:
    void Connect()
    {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in peer{};
        peer.sin_family = AF_INET;
        peer.sin_port = htons(ExporterPort);
        inet_pton(AF_INET, ExporterHost, &peer.sin_addr);
        if (connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0) {
            throw std::logic_error("cannot connect to the exporter");
        }
    }

    std::string Exchange(const std::string& path, const std::string& headers)
    {
        const std::string request =
            "GET " + path + " HTTP/1.1\r\nHost: bench\r\n" + headers + "\r\n";
        send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        std::string reply;
        char buffer[65536];
        std::size_t need = std::string::npos;
        while (need == std::string::npos || reply.size() < need) {
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                throw std::runtime_error("the exporter closed the connection");
            }
            reply.append(buffer, static_cast<std::size_t>(n));
            const auto end = reply.find("\r\n\r\n");
            const auto length = reply.find("Content-Length: ");
            if (need == std::string::npos && end != std::string::npos &&
                length != std::string::npos) {
                need = end + 4 + std::strtoul(reply.c_str() + length + 16, nullptr, 10);
            }
        }
        return reply.substr(reply.find("\r\n\r\n") + 4);
    }

    int fd = -1;
};

double Probe(KeptConnection& connection, const std::string& address)
{
    const auto start = Clock::now();
    const std::string body =
        connection.Get("/probe?target=" + address, "X-Prometheus-Scrape-Timeout-Seconds: 10\r\n");
    if (body.find("\ntp7xx_up 1\n") == std::string::npos) {
        throw std::runtime_error("a probe failed: " + body.substr(0, 200));
    }
    return Seconds(Clock::now() - start);
}

// Seconds for headless Chromium to load, lay out and dump a page.
double ChromiumRender(const std::string& path)
{
    const std::string profile = "/tmp/tp7xx-bench-chromium";
    const std::string sandbox = geteuid() == 0 ? " --no-sandbox" : "";
    const std::string command =
        "rm -rf " + profile +
        " && chromium --headless --disable-gpu --disable-quic "
        "--no-first-run --disable-background-networking --disable-component-update "
        "--disable-sync --user-data-dir=" +
        profile + sandbox + " --dump-dom 'http://" + ExporterHost + ":" +
        std::to_string(ExporterPort) + path + "' >/dev/null 2>&1";
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) {
        return -1;
    }
    return Seconds(Clock::now() - start);
}

void Scale(Context& context, int printers)
{
    const ResponderProcess responders(printers, 0);
    const std::string targets = "/tmp/tp7xx-bench-exporter-targets";
    {
        std::ofstream file(targets, std::ios::trunc);
        for (int i = 0; i < printers; ++i) {
            file << "--host " << FleetAddress(i) << " site=s" << (i % 10) << "\n";
        }
    }
    const ExporterProcess exporter(targets);
    const std::string name = std::to_string(printers) + " printers";

    // Probes and C API calls in turns, each printer in rotation (a fifth of the probes find a
    // result of the last second and answer at once), the probes over one kept connection as
    // Prometheus keeps them.
    std::vector<double> probes;
    std::vector<double> calls;
    KeptConnection connection;
    const int rounds = context.Rounds(200);
    for (int i = 0; i < rounds; ++i) {
        const std::string address = FleetAddress((i * 7919) % printers);
        probes.push_back(Probe(connection, address));
        calls.push_back(CApiStatus(FleetAddress((i * 7919 + 1) % printers)));
    }
    const double probe = Percentile(probes, 0.5);
    const double call = Percentile(calls, 0.5);
    context.table.Add({name + ": /probe (median) vs one C API status call", FormatSeconds(probe),
                       FormatSeconds(call), FormatRatio(probe / call), "≤ 2.00× time",
                       Verdict(probe <= 2 * call)});

    // Scrapes as Prometheus makes them: over a kept connection, taking gzip.
    const double before = exporter.Kilobytes("VmRSS:");
    exporter.ResetPeak();
    std::vector<double> scrapes;
    std::string gzip;
    KeptConnection scraper;
    const int scrapeCount = context.quick ? 50 : 1000;
    for (int i = 0; i < scrapeCount; ++i) {
        const auto start = Clock::now();
        gzip = scraper.Get("/metrics", "Accept-Encoding: gzip\r\n");
        scrapes.push_back(Seconds(Clock::now() - start));
        if (gzip.compare(0, 2, "\x1f\x8b") != 0) {
            throw std::runtime_error("a scrape gave no gzip");
        }
    }
    const double peak = exporter.Kilobytes("VmHWM:");
    exporter::GzipText compressed;
    compressed.bytes = gzip;
    const std::size_t size = exporter::Inflated(compressed).size();
    if (exporter::Inflated(compressed).find("\ntp7xx_exporter_printers ") == std::string::npos) {
        throw std::runtime_error("a scrape failed");
    }
    // A scraper that takes no gzip gets the text inflated as it is sent.
    std::vector<double> plainScrapes;
    for (int i = 0; i < context.Rounds(100); ++i) {
        const auto start = Clock::now();
        const std::string plain = scraper.Get("/metrics", "");
        plainScrapes.push_back(Seconds(Clock::now() - start));
        if (plain.size() < size / 2) {
            throw std::runtime_error("a scrape without gzip came short");
        }
    }
    const double p99 = Percentile(scrapes, 0.99);
    context.table.Add({name + ": /metrics p99 over " + std::to_string(scrapeCount) + " scrapes",
                       FormatSeconds(p99), "", "", printers >= 4000 ? "≤ 50 ms" : "",
                       printers >= 4000 ? Verdict(p99 <= 0.050) : ""});
    context.table.Add({name + ": peak RSS over the scrapes vs RSS before",
                       FormatNumber(peak / 1024, 1) + " MiB",
                       FormatNumber(before / 1024, 1) + " MiB", FormatRatio(peak / before),
                       "≤ 1.50×", Verdict(peak <= 1.5 * before)});
    context.notes.push_back(name + ": one exposition is " + FormatNumber(size / 1e6, 2) + " MB, " +
                            FormatNumber(gzip.size() / 1e6, 2) + " MB as gzip; scrape p50 " +
                            FormatSeconds(Percentile(scrapes, 0.5)) +
                            ", slowest (one that waits for a new exposition) " +
                            FormatSeconds(Percentile(scrapes, 1.0)) + "; without gzip p50 " +
                            FormatSeconds(Percentile(plainScrapes, 0.5)) + ", p99 " +
                            FormatSeconds(Percentile(plainScrapes, 0.99)) +
                            "; C API status call p50 " + FormatSeconds(call) + ", probe p90 " +
                            FormatSeconds(Percentile(probes, 0.9)));

    if (printers == 1000) {
        const std::string page = Get("/");
        std::vector<double> renders;
        std::vector<double> blanks;
        for (int i = 0; i < context.Rounds(3); ++i) {
            renders.push_back(ChromiumRender("/"));
            blanks.push_back(ChromiumRender("/-/healthy"));
        }
        const double render = Percentile(renders, 0.5);
        const double blank = Percentile(blanks, 0.5);
        if (render < 0 || blank < 0) {
            context.notes.push_back("the status page: chromium did not run");
            return;
        }
        context.table.Add({name + ": status page in headless Chromium vs a one-line page",
                           FormatSeconds(render), FormatSeconds(blank), FormatRatio(render / blank),
                           "", ""});
        context.notes.push_back(name + ": the status page is " +
                                FormatNumber(page.size() / 1e3, 0) + " kB");
    }
}

} // namespace

void RunExporterBenchmarks(Context& context)
{
    for (const int printers : {1000, 4000}) {
        try {
            Scale(context, printers);
        } catch (const std::exception& error) {
            context.notes.push_back("exporter at " + std::to_string(printers) +
                                    " printers: " + error.what());
        }
    }
}

} // namespace tp7xx::bench
