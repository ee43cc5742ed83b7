// A file or folder named as the device is wrong usage: refused before anything is opened, and a
// regular file keeps its bytes (it is never written as a device).
#include "tools/support/run_cli.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <string>

namespace {

using tp7xx::test::CliRun;
using tp7xx::test::RunTp7xx;

std::string Contents(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

TEST(DevicePathTest, AFileOrFolderGivenAsTheDeviceIsWrongUsageAndStaysUntouched)
{
    const std::string file = testing::TempDir() + "tp7xx-not-a-device";
    std::ofstream(file, std::ios::binary) << "keep these bytes";
    for (const std::string& path : {file, testing::TempDir()}) {
        SCOPED_TRACE(path);
        for (const auto& command : {std::vector<std::string>{"status", "--device", path},
                                    std::vector<std::string>{"density", "7", "--device", path}}) {
            const CliRun run = RunTp7xx(command);
            EXPECT_EQ(run.exitStatus, 2) << run.err;
            EXPECT_NE(run.err.find("not a printer's device"), std::string::npos) << run.err;
        }
        const CliRun json = RunTp7xx({"status", "--device", path, "--json"});
        EXPECT_EQ(json.exitStatus, 2);
        EXPECT_EQ(nlohmann::json::parse(json.out).at("error").at("exitStatus"), 2);
    }
    EXPECT_EQ(Contents(file), "keep these bytes");
}

} // namespace
