#pragma once
// Runs the tp7xx program in-process with captured streams.
#include "tools/cli/cli.h"

#include <chrono>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

namespace tp7xx::test {

struct CliRun {
    int exitStatus = -1;
    std::string out;
    std::string err;
};

inline CliRun RunTp7xx(const std::vector<std::string>& arguments, cli::Environment environment = {})
{
    std::ostringstream out;
    std::ostringstream err;
    CliRun run;
    run.exitStatus = cli::RunCli(arguments, {out, err, false}, environment);
    run.out = out.str();
    run.err = err.str();
    return run;
}

// Lines of a text that contain `part`.
inline std::size_t CountLines(const std::string& text, const std::string& part)
{
    std::istringstream lines(text);
    std::size_t count = 0;
    for (std::string line; std::getline(lines, line);) {
        count += line.find(part) != std::string::npos ? 1 : 0;
    }
    return count;
}

// The tool may return before the simulator has taken in its last bytes; what the printer saw is
// checked once it has, or after a generous bound.
template <class Predicate>
bool Eventually(Predicate predicate)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace tp7xx::test
