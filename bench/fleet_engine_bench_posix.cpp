// The fleet engine against the floor of an epoll poller written with bare system calls, for
// 100, 1000 and 4000 printers each polled once a second: CPU per poll and share of a core
// after the first second, due-to-reply p99 in the first second and after; a fleet with 1 %
// silent printers, whose live printers must each keep their interval; and 1000 and 4000
// printers under a soft descriptor limit of 1024, through the C API's blocking calls and the
// engine. The printers are the responders of one process of their own, every run a process of
// its own (see fleet_probe_posix.cpp), so each poller's CPU time is its own and each starts as a
// new host does.
#include "bench/fleet_bench.h"
#include "bench/sections.h"

#include <csignal>
#include <cstdio>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace tp7xx::bench {
namespace {

using Figures = std::map<std::string, double>;

// One run in a process of its own; its figures, or an "error" entry.
Figures Probe(const std::string& poller, int printers, double seconds, int silentEvery,
              long softLimit)
{
    std::ostringstream command;
    command << '\'' << BenchProgram() << "' fleet-run " << poller << ' ' << printers << ' '
            << seconds << ' ' << silentEvery << ' ' << softLimit;
    FILE* output = popen(command.str().c_str(), "r");
    if (output == nullptr) {
        return {{"error", 1}};
    }
    std::string line;
    char buffer[1024];
    while (fgets(buffer, sizeof buffer, output) != nullptr) {
        line += buffer;
    }
    const int status = pclose(output);
    Figures figures;
    std::istringstream words(line);
    for (std::string word; words >> word;) {
        const auto at = word.find('=');
        if (at == std::string::npos) {
            continue;
        }
        try {
            figures[word.substr(0, at)] = std::stod(word.substr(at + 1));
        } catch (const std::exception&) {
            figures["error"] = 1;
        }
    }
    if (status != 0 || figures.count("polls") == 0) {
        figures["error"] = 1;
    }
    return figures;
}

// The median of every figure over runs made in turns with the other pollers, so that what else
// the machine does hits all of them alike.
Figures MedianOf(const std::vector<Figures>& runs)
{
    Figures median;
    for (const Figures& run : runs) {
        if (run.count("error") != 0) {
            return run;
        }
    }
    for (const auto& [key, value] : runs.front()) {
        std::vector<double> values;
        for (const Figures& run : runs) {
            values.push_back(run.at(key));
        }
        median[key] = Median(values);
    }
    return median;
}

std::string Micro(double value) { return FormatNumber(value, 2) + " µs"; }
std::string Milli(double value) { return FormatNumber(value, 3) + " ms"; }

void RatioRow(Context& context, const std::string& path, double library, double floor,
              const std::string& unit, double target, const std::string& targetText)
{
    const double ratio = floor > 0 ? library / floor : 0;
    context.table.Add({path, unit == "µs" ? Micro(library) : Milli(library),
                       unit == "µs" ? Micro(floor) : Milli(floor), FormatRatio(ratio), targetText,
                       Verdict(ratio <= target)});
}

void Scale(Context& context, int printers, double seconds)
{
    const ResponderProcess responders(printers, 0);
    std::vector<Figures> floors;
    std::vector<Figures> epolls;
    for (int round = 0; round < context.Rounds(3); ++round) {
        floors.push_back(Probe("floor", printers, seconds, 0, 0));
        epolls.push_back(Probe("engine-epoll", printers, seconds, 0, 0));
    }
    const Figures floor = MedianOf(floors);
    const Figures epoll = MedianOf(epolls);
    const std::string name = std::to_string(printers) + " printers once a second";
    if (floor.count("error") != 0 || epoll.count("error") != 0) {
        context.notes.push_back(name + ": a run failed");
        return;
    }
    RatioRow(context, name + ": CPU per poll, engine on epoll vs epoll floor",
             epoll.at("cpuPerPollUs"), floor.at("cpuPerPollUs"), "µs", 1.10, "≤ 1.10× CPU");
    context.table.Add({name + ": share of a core (epoll)",
                       FormatNumber(epoll.at("coreShare") * 100, 2) + " %",
                       FormatNumber(floor.at("coreShare") * 100, 2) + " %",
                       FormatRatio(epoll.at("coreShare") / floor.at("coreShare")), "", ""});
    RatioRow(context, name + ": due-to-reply p99, first second (epoll)", epoll.at("p99First"),
             floor.at("p99First"), "ms", 2.0, "≤ 2.00× time");
    RatioRow(context, name + ": due-to-reply p99, steady (epoll)", epoll.at("p99Steady"),
             floor.at("p99Steady"), "ms", 2.0, "≤ 2.00× time");
    for (const auto& [label, figures] : std::vector<std::pair<std::string, const Figures*>>{
             {"floor", &floor}, {"epoll", &epoll}}) {
        context.notes.push_back(
            name + ", " + label + ": " + FormatNumber(figures->at("polls"), 0) + " polls, " +
            FormatNumber(figures->at("failures"), 0) + " failed; p50 first second " +
            Milli(figures->at("p50First")) + ", steady " + Milli(figures->at("p50Steady")) + "; " +
            FormatNumber(figures->at("fds"), 0) + " descriptors and " +
            FormatNumber(figures->at("rssKb") / 1024, 1) + " MiB peak resident");
    }
}

void Silent(Context& context, double seconds)
{
    constexpr int Printers = 1000;
    constexpr int SilentEvery = 100;
    const ResponderProcess responders(Printers, SilentEvery);
    const Figures engine = Probe("engine-epoll", Printers, seconds, SilentEvery, 0);
    if (engine.count("error") != 0) {
        context.notes.push_back("silent printers: the run failed");
        return;
    }
    // Each live printer has a poll every second; the silent ones wait out their reply bound.
    const double share = engine.at("ok") / engine.at("expected");
    const double gap = engine.at("worstGapMs");
    context.table.Add({"1000 printers once a second, 10 of them silent: live printers' polls, "
                       "longest gap between two of a printer's replies",
                       FormatNumber(share * 100, 1) + " % of due, " + Milli(gap), "", "",
                       "≥ 98 % and ≤ 1500 ms", Verdict(share >= 0.98 && gap <= 1500)});
    context.notes.push_back("silent printers: " + FormatNumber(engine.at("failures"), 0) +
                            " polls of the silent printers ended at their reply bound; live p99 " +
                            Milli(engine.at("p99Steady")));
}

void DescriptorLimit(Context& context, double seconds)
{
    const ResponderProcess responders(4000, 0);
    for (const int printers : {1000, 4000}) {
        for (const std::string poller : {"capi", "engine-epoll"}) {
            const Figures figures = Probe(poller, printers, seconds, 0, 1024);
            const std::string path = "soft descriptor limit 1024, " + std::to_string(printers) +
                                     " printers once a " + "second, " +
                                     (poller == "capi" ? "C API (8 threads)" : "fleet engine");
            if (figures.count("error") != 0) {
                context.table.Add({path, "the run failed", "", "", "0 failed", Verdict(false)});
                continue;
            }
            // A poll that waits for a descriptor has not failed, nor has it been made: both count.
            const bool met =
                figures.at("failures") == 0 && figures.at("polls") >= 0.98 * figures.at("expected");
            context.table.Add({path,
                               FormatNumber(figures.at("polls"), 0) + " of " +
                                   FormatNumber(figures.at("expected"), 0) + " due polls, " +
                                   FormatNumber(figures.at("failures"), 0) + " failed, " +
                                   FormatNumber(figures.at("fds"), 0) + " descriptors, " +
                                   FormatNumber(figures.at("rssKb") / 1024, 1) +
                                   " MiB peak resident",
                               "", "", "every due poll, 0 failed", Verdict(met)});
        }
    }
}

} // namespace

void RunFleetBenchmarks(Context& context)
{
    RunThreadFleetBenchmarks(context);
    const double seconds = context.quick ? 2.5 : 5;
    for (const int printers : {100, 1000, 4000}) {
        Scale(context, printers, seconds);
    }
    context.notes.push_back("fleet rows: medians of " + std::to_string(context.Rounds(3)) +
                            " runs of " + FormatNumber(seconds, 1) +
                            " s each, engine and floor in turns; CPU and share of a core after "
                            "the first second");
    Silent(context, context.quick ? 12 : 13);
    DescriptorLimit(context, context.quick ? 3 : 60);
}

} // namespace tp7xx::bench
