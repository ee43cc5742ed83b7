#pragma once
// Runs the tp7xx program in-process with captured streams.
#include "fakes/eventually.h"
#include "tools/cli/cli.h"

#include <sstream>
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

// The bytes as the tool prints them: two upper-case hex digits each, one space between.
template <class Bytes>
std::string Hex(const Bytes& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (const auto byte : bytes) {
        if (!text.empty()) {
            text += ' ';
        }
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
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

} // namespace tp7xx::test
