// The tool's side of long writes: how it reads an input file (against one sized read); for
// `tp7xx print --device` on the simulator's pseudo-terminal, how many writes reach the device
// (against one per 4096-byte chunk, the USB transport's unit) and how many progress lines it
// prints when standard error is no terminal; and `tp7xx print --host` as a process against a
// C program that reads the file and sends it with bare system calls.
#include "bench/loopback.h"
#include "bench/sections.h"
#include "bench/syscall_count.h"

#include "tools/shared/input_files.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <signal.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

// Measures the command-line tool on large inputs in three ways: reading a file inside this
// process, printing to the simulator's pseudo-terminal, and printing over TCP as a whole process.
// RunToolBenchmarks writes one input for the first two, and PrintOverTcp writes its own for each
// size. Programs are run with RunProgram, and what they did is read back from files: progress
// lines from their standard error and system calls from a strace log. RunReadFileCount runs in the
// traced child and supplies the work for the read-call count.
extern char** environ;

namespace tp7xx::bench {
namespace {

using Clock = std::chrono::steady_clock;

// 16 MiB is 16,777,216 bytes, which makes exactly 4096 chunks of ChunkSize.
constexpr std::size_t InputSize = 16u << 20;
constexpr std::uint64_t ChunkSize = 4096;
// "A few lines a second": this many per second of the write, and the last one.
constexpr double ProgressLinesPerSecond = 5;

// The printer `tp7xx print --host` sends to: it answers the readiness check, then only reads.
constexpr int PrintPrinter = 151;
const std::string PrintAddress = "127.0.0.151";

std::string InputPath(std::size_t size = InputSize)
{
    // The process id separates benchmarks running at the same time. The size separates the shared
    // 16 MiB input, which still exists while PrintOverTcp runs, from the larger ones.
    return "/tmp/tp7xx-bench-input-" + std::to_string(getpid()) + "-" + std::to_string(size) +
           ".prn";
}

void WriteInput(const std::string& path, std::size_t size = InputSize)
{
    std::vector<char> bytes(size);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // A fixed pattern (1, 14, 27 and so on) that repeats every 256 bytes, so each run prints
        // the same data.
        bytes[i] = static_cast<char>(i * 13 + 1);
    }
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // file is complete when a reader opens it.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<long>(bytes.size()));
}

// tp7xx-sim with a pseudo-terminal, running until it is stopped.
class Simulator {
public:
    // Starts the simulator with its standard output on a pipe and returns once it has announced
    // its pseudo-terminal. PtyPath is therefore valid for as long as the object exists.
    Simulator()
    {
        int output[2];
        if (pipe(output) != 0) {
            throw std::runtime_error("pipe");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        posix_spawn_file_actions_addclose(&actions, output[0]);
        std::vector<std::string> argv{TP7XX_SIM_PROGRAM, "--tcp", "127.0.0.202", "--pty"};
        std::vector<char*> pointers;
        for (auto& argument : argv) {
            // The pointers lead into the strings of argv, which must not change or go away before
            // the spawn.
            pointers.push_back(argument.data());
        }
        pointers.push_back(nullptr);
        const int started =
            posix_spawn(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent must drop its copy of the write end. Otherwise the pipe would stay open after
        // the simulator has exited, and ReadPtyPath would wait for ever instead of seeing the end
        // of the output.
        close(output[1]);
        if (started != 0) {
            close(output[0]);
            throw std::runtime_error("cannot start tp7xx-sim");
        }
        announcements = fdopen(output[0], "r");
        ptyPath = ReadPtyPath();
    }
    // Asks the simulator to stop, then reaps it so that no zombie is left. The pipe is closed
    // last, so the simulator never writes to a pipe without a reader while it shuts down.
    ~Simulator()
    {
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        std::fclose(announcements);
    }
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    const std::string& PtyPath() const { return ptyPath; }

private:
    std::string ReadPtyPath()
    {
        char line[512];
        // The marker includes /dev/, so an announcement of a network address does not match and
        // the search goes on.
        const std::string marker = "listening on /dev/";
        while (std::fgets(line, sizeof line, announcements) != nullptr) {
            std::string text(line);
            if (text.compare(0, marker.size(), marker) == 0) {
                // Removes the line end, then the words before the path: "listening on /dev/pts/3"
                // and its newline become "/dev/pts/3", which CountTracedCalls can compare as it
                // is.
                text.erase(text.find_last_not_of("\r\n") + 1);
                return text.substr(std::string("listening on ").size());
            }
        }
        throw std::runtime_error("tp7xx-sim announced no pseudo-terminal");
    }

    pid_t pid = 0;
    FILE* announcements = nullptr;
    std::string ptyPath;
};

std::size_t CountLines(const std::string& path)
{
    std::ifstream file(path);
    std::size_t lines = 0;
    std::string line;
    // Only a newline ends a line. A last line without one still counts, and a file that cannot be
    // opened gives 0.
    while (std::getline(file, line)) {
        ++lines;
    }
    return lines;
}

// Calls in an `strace -y` trace of `call` on a descriptor whose path is `path`.
std::size_t CountTracedCalls(const std::string& tracePath, const std::string& call,
                             const std::string& path)
{
    std::ifstream trace(tracePath);
    std::size_t count = 0;
    std::string line;
    const std::string start = call + "(";
    const std::string target = "<" + path + ">";
    while (std::getline(trace, line)) {
        const std::size_t at = line.find(start);
        if (at == std::string::npos) {
            continue;
        }
        // With -y strace writes a descriptor as its number and then its path, as in
        // write(5</dev/pts/3>, and so on. This skips the digits and lands on the opening bracket.
        const std::size_t fdEnd = line.find_first_not_of("0123456789", at + start.size());
        // The closing bracket is part of the comparison, so /dev/pts/3 does not match /dev/pts/30.
        // A call that strace splits in two is counted once, because its "resumed" line has no
        // opening parenthesis after the name.
        if (fdEnd != std::string::npos && line.compare(fdEnd, target.size(), target) == 0) {
            ++count;
        }
    }
    return count;
}

void FileReading(Context& context, const std::string& input)
{
    // The medians come back in the order of the variants: the tool's reader, the sized read, and
    // the read into memory not filled first. Each checks the size it got, so a short read ends the
    // benchmark and is not taken for a fast one.
    const auto medians =
        InterleaveMany(context.Rounds(15), 1,
                       {[&] {
                            if (cli::ReadInputBytes(input, "print data").Size() != InputSize) {
                                throw std::runtime_error("short read");
                            }
                        },
                        [&] {
                            if (BareReadFile(input).size() != InputSize) {
                                throw std::runtime_error("short bare read");
                            }
                        },
                        [&] {
                            if (BareReadFileUnfilled(input) != InputSize) {
                                throw std::runtime_error("short bare read");
                            }
                        }});
    context.table.Add({"tp7xx: reading a 16 MiB input file vs open + fstat + one read",
                       FormatSeconds(medians[0]), FormatSeconds(medians[1]),
                       FormatRatio(medians[0] / medians[1]) + " time", "", ""});
    // The print data's memory is not filled before the read fills it, as the floor's is not.
    context.table.Add({"tp7xx: reading a 16 MiB input file vs the same read into memory not "
                       "filled first",
                       FormatSeconds(medians[0]), FormatSeconds(medians[2]),
                       FormatRatio(medians[0] / medians[2]) + " time", "", ""});
    // The path follows the call count on the child's command line, which is the three-argument
    // form that RunCount expects for read-file.
    const auto reads = SyscallsPerCall("read-file", 20, {input});
    if (reads) {
        // A call that never happened may have no entry in the map, and at() would throw then.
        const double count = reads->count("read") != 0 ? reads->at("read") : 0;
        context.table.Add({"tp7xx: read calls per 16 MiB input file", FormatNumber(count), "1",
                           FormatRatio(count), "one sized read (≤ 2)", Verdict(count <= 2.05)});
    }
}

// Prints the file twice. The first run is untraced and gives the time and the number of progress
// lines; the second runs under strace only for the counts, as tracing slows every call and would
// spoil the time.
void PrintThroughTool(Context& context, const std::string& input)
{
    Simulator simulator;
    const std::string progress = "/tmp/tp7xx-bench-progress.txt";
    const std::vector<std::string> print{TP7XX_CLI_PROGRAM, "print", "--device",
                                         simulator.PtyPath(), input};
    const auto start = Clock::now();
    if (RunProgram(print, "/dev/null", progress) != 0) {
        context.notes.push_back("tp7xx print --device failed; see " + progress);
        return;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const std::size_t lines = CountLines(progress);
    // The allowance grows with the measured time: a print of 2 seconds may write 5 * 2 + 2 = 12
    // lines.
    const double allowed = ProgressLinesPerSecond * seconds + 2;
    context.table.Add({"tp7xx print --device (pseudo-terminal), 16 MiB: progress lines on a "
                       "non-terminal",
                       std::to_string(lines) + " in " + FormatSeconds(seconds), "", "",
                       "a few a second (≤ " + FormatNumber(allowed, 0) + ")",
                       Verdict(static_cast<double>(lines) <= allowed)});

    const std::string strace = FindProgram("strace");
    if (strace.empty()) {
        context.notes.push_back("tp7xx writes: not counted (strace is missing)");
        return;
    }
    const std::string trace = "/tmp/tp7xx-bench-tool-trace.txt";
    // -f follows the tool's threads, and -y adds the paths that CountTracedCalls looks for. -o
    // gives the trace a file of its own, so it does not mix with the progress lines on standard
    // error.
    std::vector<std::string> traced{strace, "-f", "-y", "-qq", "-e", "trace=read,write",
                                    "-o",   trace};
    traced.insert(traced.end(), print.begin(), print.end());
    if (RunProgram(traced, "/dev/null", progress) != 0) {
        context.notes.push_back("tp7xx print under strace failed");
        return;
    }
    const double writes =
        static_cast<double>(CountTracedCalls(trace, "write", simulator.PtyPath()));
    // Rounded up, so that a last partial chunk would count as one. For 16 MiB it is 4096, and up
    // to 4505 writes pass the limit of 1.10.
    const double chunks = static_cast<double>((InputSize + ChunkSize - 1) / ChunkSize);
    context.table.Add({"tp7xx print --device (pseudo-terminal), 16 MiB: write calls to the device "
                       "vs one per 4096-byte chunk",
                       FormatNumber(writes, 0), FormatNumber(chunks, 0),
                       FormatRatio(writes / chunks), "≤ 1.10×", Verdict(writes / chunks <= 1.10)});
    context.notes.push_back(
        "tp7xx print: " + std::to_string(CountTracedCalls(trace, "read", input)) +
        " read calls on the input file, " +
        std::to_string(CountTracedCalls(trace, "write", progress)) +
        " write calls for the progress lines");
    // The files are removed only here, after the last count. When a run fails they stay in place,
    // and the first note names the progress file to look at.
    std::remove(trace.c_str());
    std::remove(progress.c_str());
}

// Each run must end with every byte at the printer: a run that failed would time nothing.
void PrintOverTcp(Context& context, std::size_t size, int rounds)
{
    const std::string input = InputPath(size);
    WriteInput(input, size);
    Sink printer(PrintAddress, PrintPrinter);
    const auto run = [&](const std::vector<std::string>& argv) {
        // The returned callable outlives the argument list passed to run, so it copies argv. The
        // sink is taken by reference, as there is one for all runs.
        return [&printer, argv, size] {
            // Read before the program starts, so a transfer that ends before the wait below begins
            // is still seen as new.
            const std::uint64_t before = printer.Ended();
            if (RunProgram(argv, "/dev/null", "/dev/null") != 0) {
                throw std::runtime_error(argv[0] + " failed");
            }
            // The tool also ends the exchange (1B 51); the floor sends the file alone.
            if (printer.WaitForEnd(before) < size + 3) {
                throw std::runtime_error(argv[0] + " sent too little");
            }
        };
    };
    const auto tool = run({TP7XX_CLI_PROGRAM, "print", "--host", PrintAddress, input});
    const auto floor = run({TP7XX_FLOOR_SEND, PrintAddress, input});
    try {
        // One untimed run of each comes first, so that neither side alone pays for loading the
        // programs or for the first read of the file.
        tool();
        floor();
        const Medians medians = Interleave(context.Rounds(rounds), 1, tool, floor);
        const std::string mebibytes = std::to_string(size >> 20) + " MiB";
        context.table.Add({"tp7xx print --host, " + mebibytes +
                               ", as a process vs a C program reading the file and sending it "
                               "(status request + bare send)",
                           FormatSeconds(medians.library), FormatSeconds(medians.floor),
                           FormatRatio(medians.TimeRatio()) + " time", "≤ 1.05× time",
                           Verdict(medians.TimeRatio() <= 1.05)});
    } catch (...) {
        // The input can be hundreds of MiB, so it is deleted before the error is passed on.
        std::remove(input.c_str());
        throw;
    }
    std::remove(input.c_str());
}

} // namespace

// The work of the read-file mode, with its result used as the child's exit status. An empty result
// gives 1, which makes the count fail. With 0 calls it reads nothing and returns 0, the baseline
// that SyscallsPerCall subtracts.
int RunReadFileCount(const std::string& path, int calls)
{
    for (int i = 0; i < calls; ++i) {
        if (cli::ReadInputBytes(path, "print data").Size() == 0) {
            return 1;
        }
    }
    return 0;
}

void RunToolBenchmarks(Context& context)
{
    const std::string input = InputPath();
    WriteInput(input);
    try {
        FileReading(context, input);
        PrintThroughTool(context, input);
        PrintOverTcp(context, 64u << 20, 15);
        // As many runs as the 64 MiB print: a busy machine moves single runs of this one most.
        PrintOverTcp(context, 256u << 20, 15);
    } catch (...) {
        // Each part may throw, and the shared input is removed on that path as well before the
        // error goes on to the caller.
        std::remove(input.c_str());
        throw;
    }
    std::remove(input.c_str());
}

} // namespace tp7xx::bench
