// tp7xx-bench: every library path against its floor of bare system calls, interleaved, as one
// Markdown table of medians and ratios.
//   tp7xx-bench [--quick] [transfer] [status] [fleet] [tool] [exporter] [startup]
//                                                   (all sections when none is named)
//   tp7xx-bench count WHAT N [ARGUMENT]                         (the side strace counts)
//   tp7xx-bench lock-time PRINTERS LIMIT ROUNDS HELD            (the lock timed in a child)
#include "bench/fleet_bench.h"
#include "bench/sections.h"

#include <cstdio>
#include <exception>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sys/utsname.h>
#include <thread>

namespace {

using tp7xx::bench::Context;

std::string CpuModel()
{
    std::ifstream info("/proc/cpuinfo");
    std::string line;
    while (std::getline(info, line)) {
        // rfind from position 0 matches only at the start of the line, so this is a prefix test.
        if (line.rfind("model name", 0) == 0) {
            // Skips the colon and the space after it: "model name : X" yields "X". A system whose
            // cpuinfo has no such line falls through to the text below.
            return line.substr(line.find(':') + 2);
        }
    }
    return "unknown CPU";
}

std::string Machine()
{
    utsname system{};
    uname(&system);
    return CpuModel() + ", " + std::to_string(std::thread::hardware_concurrency()) +
           " hardware threads, Linux " + system.release;
}

} // namespace

int main(int argc, char** argv)
{
    // The program name is dropped, so a mode word counts only as the first argument. These modes
    // return before the machine line and the table are printed.
    std::vector<std::string> arguments(argv + 1, argv + argc);
    if (!arguments.empty() && arguments[0] == "count") {
        return tp7xx::bench::RunCount({arguments.begin() + 1, arguments.end()});
    }
    if (!arguments.empty() && arguments[0] == "lock-time") {
        return tp7xx::bench::RunLockTime({arguments.begin() + 1, arguments.end()});
    }
    if (!arguments.empty() && arguments[0] == "fleet-serve") {
        return tp7xx::bench::RunFleetResponders({arguments.begin() + 1, arguments.end()});
    }
    if (!arguments.empty() && arguments[0] == "fleet-run") {
        return tp7xx::bench::RunFleetProbe({arguments.begin() + 1, arguments.end()});
    }
    // The keys are the names accepted on the command line; a new section also needs adding to the
    // default list and the usage text.
    const std::map<std::string, std::function<void(Context&)>> sections{
        {"transfer", tp7xx::bench::RunTransferBenchmarks},
        {"status", tp7xx::bench::RunStatusBenchmarks},
        {"fleet", tp7xx::bench::RunFleetBenchmarks},
        {"tool", tp7xx::bench::RunToolBenchmarks},
        {"exporter", tp7xx::bench::RunExporterBenchmarks},
        {"startup", tp7xx::bench::RunStartupBenchmarks},
    };
    Context context;
    std::vector<std::string> chosen;
    // Every argument is checked before a section runs, so a misspelt name ends with status 2 at
    // once. --quick may stand anywhere, and a name given twice runs twice.
    for (const auto& argument : arguments) {
        if (argument == "--quick") {
            context.quick = true;
        } else if (sections.count(argument) != 0) {
            chosen.push_back(argument);
        } else {
            std::cerr
                << "usage: tp7xx-bench [--quick] [transfer] [status] [fleet] [tool] [exporter] "
                   "[startup]\n";
            return 2;
        }
    }
    // Also the case when only --quick is given. The list is spelled out because the map would give
    // alphabetical order, with exporter first.
    if (chosen.empty()) {
        chosen = {"transfer", "status", "fleet", "tool", "exporter", "startup"};
    }
    std::cout << "Machine: " << Machine() << "\n\n" << std::flush;
    int status = 0;
    for (const auto& name : chosen) {
        // An exception ends only its own section: the rows it had added stay in the table, the
        // later sections still run, and the exit status becomes 1.
        try {
            sections.at(name)(context);
        } catch (const std::exception& error) {
            context.notes.push_back(name + ": stopped: " + error.what());
            status = 1;
        }
    }
    context.table.Print(std::cout);
    std::cout << '\n';
    for (const auto& note : context.notes) {
        std::cout << "- " << note << '\n';
    }
    return status;
}
