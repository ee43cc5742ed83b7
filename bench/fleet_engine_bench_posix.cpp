// The fleet engine against the floor of an epoll poller written with bare system calls, for
// 100, 1000 and 4000 printers each polled once a second, on two schedules: due times spread over
// the second (the engine's Run against the spread floor) and every printer due at its start
// (the C API's rounds against the burst floor): CPU per poll and share of a core after the
// first second, due-to-reply p99 in the first second and after. A fleet with 1 % silent
// printers, whose live printers must each keep their interval; one of 1260 printers, 120
// silent, under a soft descriptor limit of 256; and 1000 and 4000 printers under a soft limit of
// 1024, through the C API's blocking calls, the engine, the C API's rounds and `tp7xx watch`,
// every due poll made at the floor's CPU. The printers are the responders of one process of
// their own, every run a process of its own (see fleet_probe_posix.cpp), so each poller's CPU
// time is its own and each starts as a new host does.
#include "bench/fleet_bench.h"
#include "bench/sections.h"

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace tp7xx::bench {
namespace {

using Figures = std::map<std::string, double>;

// One run in a process of its own; its figures, or an "error" entry.
Figures Probe(const std::string& poller, int printers, double seconds, int silent, long softLimit,
              int intervalMs = 1000)
{
    std::ostringstream command;
    command << '\'' << BenchProgram() << "' fleet-run " << poller << ' ' << printers << ' '
            << seconds << ' ' << silent << ' ' << softLimit << ' ' << intervalMs;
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

std::string PrintersOnce(int printers)
{
    return std::to_string(printers) + " printers once a second";
}

// A floor and a poller on the same schedule, run in turns; the medians of each.
std::pair<Figures, Figures> InTurns(const Context& context, const std::string& floorPoller,
                                    const std::string& poller, int printers, double seconds)
{
    std::vector<Figures> floorRuns;
    std::vector<Figures> runs;
    for (int round = 0; round < context.Rounds(3); ++round) {
        floorRuns.push_back(Probe(floorPoller, printers, seconds, 0, 0));
        runs.push_back(Probe(poller, printers, seconds, 0, 0));
    }
    return {MedianOf(floorRuns), MedianOf(runs)};
}

void Scale(Context& context, int printers, double seconds)
{
    const auto [floor, epoll] = InTurns(context, "floor", "engine-epoll", printers, seconds);
    const std::string name = PrintersOnce(printers);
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

// Every printer due at the start of each second: the C API's rounds (tp7xx_fleet_poll) against
// the floor on the same schedule.
void Burst(Context& context, int printers, double seconds)
{
    const auto [floor, capi] = InTurns(context, "floor-burst", "capi-fleet", printers, seconds);
    const std::string name = PrintersOnce(printers) + ", all due at once";
    if (floor.count("error") != 0 || capi.count("error") != 0) {
        context.notes.push_back(name + ": a run failed");
        return;
    }
    RatioRow(context, name + ": CPU per poll, C API rounds vs epoll floor", capi.at("cpuPerPollUs"),
             floor.at("cpuPerPollUs"), "µs", 1.10, "≤ 1.10× CPU");
    RatioRow(context, name + ": due-to-reply p99, first second (C API rounds)", capi.at("p99First"),
             floor.at("p99First"), "ms", 1.5, "≤ 1.50× time");
    RatioRow(context, name + ": due-to-reply p99, steady (C API rounds)", capi.at("p99Steady"),
             floor.at("p99Steady"), "ms", 1.5, "≤ 1.50× time");
    context.notes.push_back(name + ", C API rounds: " + FormatNumber(capi.at("polls"), 0) +
                            " polls, " + FormatNumber(capi.at("failures"), 0) + " failed; " +
                            FormatNumber(capi.at("fds"), 0) + " descriptors and " +
                            FormatNumber(capi.at("rssKb") / 1024, 1) + " MiB peak resident");
}

void Silent(Context& context, double seconds)
{
    constexpr int Printers = 1000;
    constexpr int SilentPrinters = 10;
    const ResponderProcess responders(Printers, SilentPrinters);
    const Figures engine = Probe("engine-epoll", Printers, seconds, SilentPrinters, 0);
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

// Few descriptors and many silent printers, each holding a descriptor for its reply bound:
// the live printers must keep their interval all the same.
void ScarceDescriptors(Context& context, double seconds)
{
    constexpr int Printers = 1260;
    constexpr int SilentPrinters = 120;
    constexpr long Limit = 256;
    constexpr int IntervalMs = 2000;
    const ResponderProcess responders(Printers, SilentPrinters);
    const Figures engine =
        Probe("engine-epoll", Printers, seconds, SilentPrinters, Limit, IntervalMs);
    const std::string path = "soft descriptor limit 256, 1260 printers every 2 s, 120 of them "
                             "silent: live printers' polls, longest gap between two of a "
                             "printer's replies";
    if (engine.count("error") != 0) {
        context.table.Add({path, "the run failed", "", "", "", Verdict(false)});
        return;
    }
    const double share = engine.at("ok") / engine.at("expected");
    const double gap = engine.at("worstGapMs");
    context.table.Add({path,
                       FormatNumber(share * 100, 1) + " % of due, " + Milli(gap) + ", " +
                           FormatNumber(engine.at("fds"), 0) + " descriptors",
                       "", "", "≥ 98 % and ≤ 3000 ms", Verdict(share >= 0.98 && gap <= 3000)});
}

// Every poller under a soft limit of 1024 for a long run, each between two runs of its floor
// (without a limit, which it needs a handful of descriptors for) on the same schedule, so that
// what else the machine does meanwhile hits the floor as it hits the poller: its CPU per poll
// against the mean of the two.
void DescriptorLimit(Context& context, double seconds, double floorSeconds)
{
    struct Poller {
        std::string name;
        std::string text;
        bool burst; // held against the floor with every printer due at once
    };
    const std::vector<Poller> pollers{{"capi", "C API (8 threads)", false},
                                      {"engine-epoll", "fleet engine", false},
                                      {"capi-fleet", "C API rounds", true},
                                      {"watch", "tp7xx watch", false}};
    for (const int printers : {1000, 4000}) {
        for (const Poller& poller : pollers) {
            const std::string floorPoller = poller.burst ? "floor-burst" : "floor";
            const Figures floorBefore = Probe(floorPoller, printers, floorSeconds, 0, 0);
            const Figures figures = Probe(poller.name, printers, seconds, 0, 1024);
            const Figures floorAfter = Probe(floorPoller, printers, floorSeconds, 0, 0);
            const std::string path =
                "soft descriptor limit 1024, " + PrintersOnce(printers) + ", " + poller.text;
            if (figures.count("error") != 0) {
                context.table.Add({path, "the run failed", "", "", "0 failed", Verdict(false)});
                continue;
            }
            // A poll that waits for a descriptor has not failed, nor has it been made: both count.
            const bool made =
                figures.at("failures") == 0 && figures.at("polls") >= 0.98 * figures.at("expected");
            context.table.Add({path,
                               FormatNumber(figures.at("polls"), 0) + " of " +
                                   FormatNumber(figures.at("expected"), 0) + " due polls, " +
                                   FormatNumber(figures.at("failures"), 0) + " failed, " +
                                   FormatNumber(figures.at("fds"), 0) + " descriptors, " +
                                   FormatNumber(figures.at("rssKb") / 1024, 1) +
                                   " MiB peak resident",
                               "", "", "every due poll, 0 failed", Verdict(made)});
            if (floorBefore.count("error") != 0 || floorAfter.count("error") != 0) {
                context.notes.push_back(path + ": a run of its floor failed");
                continue;
            }
            RatioRow(context,
                     path + ": CPU per poll vs epoll floor (" +
                         (poller.burst ? "all due at once" : "due times spread") + ")",
                     figures.at("cpuPerPollUs"),
                     (floorBefore.at("cpuPerPollUs") + floorAfter.at("cpuPerPollUs")) / 2, "µs",
                     1.20, "≤ 1.20× CPU");
        }
    }
}

} // namespace

void RunFleetBenchmarks(Context& context)
{
    RunThreadFleetBenchmarks(context);
    const double seconds = context.quick ? 2.5 : 5;
    {
        const ResponderProcess responders(4000, 0);
        for (const int printers : {100, 1000, 4000}) {
            Scale(context, printers, seconds);
        }
        for (const int printers : {1000, 4000}) {
            Burst(context, printers, seconds);
        }
        context.notes.push_back("fleet rows: medians of " + std::to_string(context.Rounds(3)) +
                                " runs of " + FormatNumber(seconds, 1) +
                                " s each, poller and floor in turns; CPU and share of a core "
                                "after the first second");
        DescriptorLimit(context, context.quick ? 3 : 60, seconds);
        context.notes.push_back("soft descriptor limit rows: each run between two runs of " +
                                FormatNumber(seconds, 1) +
                                " s of its floor without a limit, its CPU per poll against "
                                "their mean");
    }
    Silent(context, context.quick ? 12 : 13);
    ScarceDescriptors(context, context.quick ? 20 : 60);
}

} // namespace tp7xx::bench
