/*
 * Runs the exporter command on a thread of this process and reads its metrics page over HTTP until
 * the first poll has been counted. The answer then holds the up value and the failure reason; if
 * no poll was seen, it holds the command's exit status and output instead. Either way the exporter
 * is interrupted and joined before the answer is returned.
 */
#include "fakes/tools/exporter_surface.h"

#include "fakes/http_client.h"
#include "fakes/test_addresses.h"
#include "fakes/tools/run_cli.h"
#include "tools/cli/interruption.h"

#include <atomic>
#include <chrono>
#include <sstream>
#include <thread>

namespace tp7xx::test {
namespace {

// The exporter listens here, alone: the one-verdict tests run one exporter at a time.
std::string ListenHost() { return TestAddress(118); }
constexpr int ListenPort = 9708;

// A sample's value, by the start of its line ("tp7xx_up{"); none when it is not there.
std::vector<std::pair<std::string, std::string>> Samples(const std::string& metrics,
                                                         const std::string& name)
{
    std::vector<std::pair<std::string, std::string>> found;
    std::istringstream lines(metrics);
    for (std::string line; std::getline(lines, line);) {
        // The brace keeps out comment lines and longer metric names that begin alike.
        if (line.rfind(name + "{", 0) == 0) {
            // Split at the last space, as label values may hold spaces: tp7xx_up{name="a b"} 1
            // gives the series tp7xx_up{name="a b"} and the value 1.
            const auto space = line.rfind(' ');
            found.emplace_back(line.substr(0, space), line.substr(space + 1));
        }
    }
    return found;
}

std::string LabelOf(const std::string& series, const std::string& label)
{
    const std::string key = label + "=\"";
    const auto at = series.find(key);
    if (at == std::string::npos) {
        return {};
    }
    const auto begin = at + key.size();
    return series.substr(begin, series.find('"', begin) - begin);
}

} // namespace

bool ExporterSurfaceRuns() { return true; }

ExporterAnswer AskExporter(const std::vector<std::string>& target)
{
    cli::Interruption interruption;
    std::vector<std::string> arguments = {
        "exporter",   "--listen", ListenHost() + ":" + std::to_string(ListenPort),
        "--interval", "600000",   "--json"};
    arguments.insert(arguments.end(), target.begin(), target.end());
    CliRun run;
    std::atomic<bool> ended{false};
    std::thread exporter([&] {
        cli::Environment environment;
        environment.interruption = &interruption;
        // Written by this thread and read by the caller only after the join, so it needs no lock.
        run = RunTp7xx(arguments, environment);
        ended = true;
    });
    ExporterAnswer answer;
    const HttpClient client(ListenHost(), ListenPort, std::chrono::milliseconds(1000));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Stops early when the command returns by itself, as it does on refusing the printer;
    // otherwise gives up after 30 seconds.
    while (!ended && std::chrono::steady_clock::now() < deadline) {
        const auto reply = client.Get("/metrics");
        if (reply && reply->status == 200) {
            const auto polls = Samples(reply->body, "tp7xx_polls_total");
            // The page can be served before the first poll is counted; a missing or zero count
            // means ask again.
            if (!polls.empty() && polls.front().second != "0") {
                const auto up = Samples(reply->body, "tp7xx_up");
                answer.ran = true;
                answer.up = !up.empty() && up.front().second == "1";
                for (const auto& [series, value] :
                     Samples(reply->body, "tp7xx_poll_failures_total")) {
                    // Series still at zero did not cause the failure. With none above zero the
                    // reason stays empty.
                    if (value != "0") {
                        answer.reason = LabelOf(series, "reason");
                    }
                }
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Must come before the join, which would otherwise wait for an exporter that is still serving.
    interruption.Request();
    exporter.join();
    if (!answer.ran) {
        answer.exitStatus = run.exitStatus;
        answer.out = run.out;
        answer.err = run.err;
    }
    return answer;
}

} // namespace tp7xx::test
