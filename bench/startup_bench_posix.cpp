// A program's start as people and hosts meet it: `tp7xx --version` and `tp7xx status --host`
// as processes, and a Python program that imports tp7xx and asks one host's status, each
// against a process that does the same work with nothing else loaded (an empty C program, a C
// program making the same exchange with bare system calls, an empty python3). Process and
// floor are started in turns, round after round, and each run is timed from its spawn to its
// exit.
#include "bench/loopback.h"
#include "bench/sections.h"
#include "bench/syscall_count.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

namespace tp7xx::bench {
namespace {

constexpr int StartupPrinter = 150;
const std::string StartupAddress = "127.0.0.150";

// Debian's interpreter, the one python3-tp7xx is for; another python3 on PATH otherwise.
std::string Python()
{
    if (access("/usr/bin/python3", X_OK) == 0) {
        return "/usr/bin/python3";
    }
    return FindProgram("python3");
}

// Runs the program with its output dropped; a run that fails stops the section, since its
// time would not be the path's.
std::function<void()> Run(std::vector<std::string> argv)
{
    return [argv = std::move(argv)] {
        if (RunProgram(argv, "/dev/null", "/dev/null") != 0) {
            throw std::runtime_error(argv[0] + " " + (argv.size() > 1 ? argv[1] : "") + " failed");
        }
    };
}

void AddRow(Context& context, const std::string& path, const Medians& medians)
{
    context.table.Add({path, FormatSeconds(medians.library), FormatSeconds(medians.floor),
                       FormatRatio(medians.TimeRatio()) + " time", "≤ 2.00× time",
                       Verdict(medians.TimeRatio() <= 2.0)});
}

// The variables the Python row runs with: a copy of the package from the source tree with its
// modules compiled beside it, as an installed package has them (Debian's python3-tp7xx
// compiles them when it is installed), and the library from the build tree. The floor runs
// with them too.
class PythonEnvironment {
public:
    explicit PythonEnvironment(const std::string& python)
        : folder(std::filesystem::temp_directory_path() /
                 ("tp7xx-bench-python-" + std::to_string(getpid())))
    {
        std::filesystem::create_directories(folder);
        std::filesystem::copy(std::filesystem::path(TP7XX_PYTHON_SOURCE) / "tp7xx",
                              folder / "tp7xx", std::filesystem::copy_options::recursive);
        if (RunProgram({python, "-m", "compileall", "-q", (folder / "tp7xx").string()}) != 0) {
            throw std::runtime_error("python3 -m compileall failed");
        }
        setenv("PYTHONPATH", folder.c_str(), 1);
        setenv("TP7XX_LIBRARY", TP7XX_NATIVE_LIBRARY, 1);
    }
    ~PythonEnvironment()
    {
        unsetenv("PYTHONPATH");
        unsetenv("TP7XX_LIBRARY");
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    PythonEnvironment(const PythonEnvironment&) = delete;
    PythonEnvironment& operator=(const PythonEnvironment&) = delete;

private:
    std::filesystem::path folder;
};

void PythonRow(Context& context)
{
    const std::string python = Python();
    if (python.empty()) {
        context.notes.push_back("Python row: not measured (no python3)");
        return;
    }
    const PythonEnvironment environment(python);
    const std::string script = "import tp7xx\n"
                               "with tp7xx.open_host('" +
                               StartupAddress +
                               "') as printer:\n"
                               "    assert len(printer.status()) == 32\n";
    const auto library = Run({python, "-c", script});
    const auto floor = Run({python, "-c", ""});
    library();
    floor();
    const Medians medians = Interleave(context.Rounds(40), 1, library, floor);
    AddRow(context, "Python: import tp7xx and one host status (python3 -c) vs an empty python3",
           medians);
}

} // namespace

void RunStartupBenchmarks(Context& context)
{
    const Responders responder({StartupAddress}, {StartupPrinter});
    const auto version = Run({TP7XX_CLI_PROGRAM, "--version"});
    const auto empty = Run({TP7XX_FLOOR_EMPTY});
    const auto status = Run({TP7XX_CLI_PROGRAM, "status", "--host", StartupAddress});
    const auto exchange = Run({TP7XX_FLOOR_STATUS, StartupAddress});
    // One run each first: the page cache and the lock folder are ready before the timing.
    for (const auto& run : {version, empty, status, exchange}) {
        run();
    }
    AddRow(context, "tp7xx --version as a process vs an empty C program",
           Interleave(context.Rounds(200), 1, version, empty));
    AddRow(context,
           "tp7xx status --host as a process vs a C program making the same exchange "
           "(connect + send 3 + read 32 + close)",
           Interleave(context.Rounds(200), 1, status, exchange));
    PythonRow(context);
}

} // namespace tp7xx::bench
