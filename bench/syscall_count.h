#pragma once
// System calls per call of a path, counted by strace: the benchmark runs itself under
// `strace -c` in its "count" mode twice, once making no call and once making many, and takes
// the difference per call, so that start-up and set-up drop out. Only the child's own thread
// is traced; the responders it talks to run in the parent.
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tp7xx::bench {

using SyscallCounts = std::map<std::string, double>;

// Nothing when strace is missing or the runs fail. `arguments` follow "count WHAT N".
std::optional<SyscallCounts> SyscallsPerCall(const std::string& what, int calls,
                                             const std::vector<std::string>& arguments = {});

double Total(const SyscallCounts& counts);
// "socket 1, connect 1, fcntl 4" (only calls made at least once per call, rounded).
std::string Breakdown(const SyscallCounts& counts);

// Runs a program, waits for it and returns its exit status (-1 when it could not be started).
int RunProgram(const std::vector<std::string>& argv, const std::string& outputPath = {},
               const std::string& errorPath = {});
// Absolute path of a program on PATH, or empty.
std::string FindProgram(const std::string& name);

} // namespace tp7xx::bench
