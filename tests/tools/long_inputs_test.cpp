// What a user types or a file holds is quoted in the tool's messages with a bound: a 1 MiB host
// name, queue name, path or subcommand gives a line of a few hundred characters that says how
// long the input was, never a 1 MiB message.
#include "fakes/tools/run_cli.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

using tp7xx::test::CliRun;
using tp7xx::test::RunTp7xx;

TEST(LongInputs, AreQuotedShortenedWithTheirLength)
{
    const std::string huge(1048576, 'a');
    const std::vector<std::vector<std::string>> commands = {
        {"status", "--host", huge},
        {"status", huge},
        {"doctor", huge},
        {"print", "--device", "/dev/tp7xx-no-such-device", huge},
        {huge},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command.front().substr(0, 10));
        for (const bool json : {false, true}) {
            std::vector<std::string> arguments = command;
            if (json) {
                arguments.emplace_back("--json");
            }
            const CliRun run = RunTp7xx(arguments);
            EXPECT_NE(run.exitStatus, 0);
            const std::string said = run.out + run.err;
            EXPECT_LT(said.size(), 2000u) << said.substr(0, 300);
            EXPECT_NE(said.find("(1048576 characters)"), std::string::npos) << said.substr(0, 300);
        }
    }
}

} // namespace
