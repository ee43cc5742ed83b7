#pragma once
// A command run by the shell (POSIX): what it wrote to standard output and its exit status, for
// the tests that run the built programs or the system's tools as a user would. Redirections of
// standard error belong in the command.
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace tp7xx::test {

struct ShellRun {
    int exitStatus = -1; // -1: the command did not start or was killed by a signal
    std::string out;
};

inline ShellRun RunShell(const std::string& command)
{
    ShellRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        run.out.append(buffer, n);
    }
    const int status = pclose(pipe);
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace tp7xx::test
