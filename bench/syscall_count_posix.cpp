/*
 * Finds programs on PATH, spawns them and waits, and turns two strace summaries into average
 * counts per call. SyscallsPerCall goes through CountRun twice, first with zero calls and then
 * with many; each run starts the current executable again under strace by way of RunProgram, and
 * ReadSummary parses the summary file left in /tmp. The two maps are then subtracted name by name
 * and divided by the number of calls. Total and Breakdown only read a finished map.
 */
#include "bench/syscall_count.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tp7xx::bench {
namespace {

std::string SelfPath()
{
    // readlink writes no terminator, so the string is built from the returned length; a failure
    // gives an empty path.
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}

// strace -c -U name,calls: "name calls" lines between two rulers.
std::optional<SyscallCounts> ReadSummary(const std::string& path)
{
    std::ifstream file(path);
    if (!file) {
        return std::nullopt;
    }
    SyscallCounts counts;
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        std::string name;
        double calls = 0;
        // Rulers and headings drop out because their second field is no number. "read 12" is kept,
        // while "total" is left out so that Total does not count everything twice.
        if (fields >> name >> calls && name != "total" && name != "syscall") {
            counts[name] = calls;
        }
    }
    return counts;
}

std::optional<SyscallCounts> CountRun(const std::string& strace, const std::string& what, int calls,
                                      const std::vector<std::string>& arguments)
{
    // The process id keeps parallel benchmarks apart and the call count keeps the two runs apart,
    // for example "-0" and "-20" at the end.
    const std::string summary =
        "/tmp/tp7xx-bench-strace-" + std::to_string(getpid()) + "-" + std::to_string(calls);
    std::vector<std::string> argv{strace,     "-c",    "-U", "name,calls",         "-o", summary,
                                  SelfPath(), "count", what, std::to_string(calls)};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // strace passes on the exit status of the program it traces, so a failing child ends up here
    // as well.
    if (RunProgram(argv) != 0) {
        return std::nullopt;
    }
    auto counts = ReadSummary(summary);
    std::remove(summary.c_str());
    return counts;
}

} // namespace

int RunProgram(const std::vector<std::string>& argv, const std::string& outputPath,
               const std::string& errorPath)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!outputPath.empty()) {
        posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    if (!errorPath.empty()) {
        posix_spawn_file_actions_addopen(&actions, 2, errorPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    std::vector<char*> pointers;
    for (const auto& argument : argv) {
        // The pointers borrow the strings in argv, which must stay unchanged until the spawn
        // returns.
        pointers.push_back(const_cast<char*>(argument.c_str()));
    }
    pointers.push_back(nullptr);
    pid_t child = 0;
    // posix_spawn does no PATH search, so argv[0] has to be a path, such as one from FindProgram.
    // It returns an error number instead of setting errno.
    const int started =
        posix_spawn(&child, pointers[0], &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) {
        return -1;
    }
    int status = 0;
    // A child killed by a signal has no exit status and is reported as -1, like one that never
    // started.
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

std::string FindProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const std::string candidate = folder + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return std::string();
}

std::optional<SyscallCounts> SyscallsPerCall(const std::string& what, int calls,
                                             const std::vector<std::string>& arguments)
{
    const std::string strace = FindProgram("strace");
    if (strace.empty() || calls <= 0) {
        return std::nullopt;
    }
    const auto none = CountRun(strace, what, 0, arguments);
    const auto many = CountRun(strace, what, calls, arguments);
    if (!none || !many) {
        return std::nullopt;
    }
    SyscallCounts perCall;
    for (const auto& [name, count] : *many) {
        const auto base = none->find(name);
        // A name missing from the empty run counts as zero there. With 5 reads in the empty run
        // and 25 for 20 calls, the result is (25 - 5) / 20 = 1.
        const double extra = count - (base != none->end() ? base->second : 0);
        // Names that did not grow are left out of the result, so callers must look a name up
        // before reading it.
        if (extra > 0) {
            perCall[name] = extra / calls;
        }
    }
    return perCall;
}

double Total(const SyscallCounts& counts)
{
    double total = 0;
    for (const auto& entry : counts) {
        total += entry.second;
    }
    return total;
}

std::string Breakdown(const SyscallCounts& counts)
{
    std::string text;
    for (const auto& [name, count] : counts) {
        if (count < 0.5) {
            continue;
        }
        char item[64];
        // One decimal is kept, and dropped when it is zero: 1.04 prints as "1" and 1.26 as "1.3".
        const double rounded = std::round(count * 10) / 10;
        std::snprintf(item, sizeof item, rounded == std::floor(rounded) ? "%s %.0f" : "%s %.1f",
                      name.c_str(), rounded);
        text += (text.empty() ? "" : ", ") + std::string(item);
    }
    return text.empty() ? "none" : text;
}

} // namespace tp7xx::bench
