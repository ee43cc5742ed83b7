// A path that is no printer's device (a regular file, a folder, a FIFO, one of the kernel's
// memory devices) gets one verdict at once on every surface, from the transport's open: the
// tool's status and watch and the C API's single call and fleet all say CONNECTION with the same
// reason, nothing is written to it, and nobody waits for a reply. A pseudo-terminal, the stand-in
// of the printer's node, is a device like the real one.
#include "native/export/tp7xx.h"
#include "fakes/tools/run_cli.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using tp7xx::test::CliRun;
using tp7xx::test::RunTp7xx;
using Clock = std::chrono::steady_clock;

// Every surface answers long before the reply's 10 s bound.
constexpr auto AtOnce = std::chrono::seconds(3);

std::string Contents(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

struct Verdict {
    int code = 0;
    std::string reason;
};

Verdict ToolStatus(const std::string& path)
{
    const CliRun run = RunTp7xx({"status", "--device", path, "--json"});
    EXPECT_EQ(run.exitStatus, 1) << run.err;
    const auto error = nlohmann::json::parse(run.out).at("error");
    return {error.value("code", 0), error.value("message", "")};
}

Verdict ToolWatch(const std::string& path)
{
    const CliRun run = RunTp7xx({"watch", "--device", path, "--count", "1", "--json"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    const auto line = nlohmann::json::parse(run.out.substr(0, run.out.find('\n')));
    return {line.value("code", 0), line.value("reason", "")};
}

Verdict CapiStatus(const std::string& path)
{
    tp7xx_printer* printer = nullptr;
    int code = tp7xx_open_device(path.c_str(), &printer);
    if (code == TP7XX_OK) {
        std::uint8_t record[TP7XX_STATUS_LENGTH];
        code = tp7xx_read_status(printer, record, sizeof record);
    }
    tp7xx_close(printer);
    return {code, tp7xx_last_error()};
}

struct FleetAnswer {
    int code = 1;
    std::string message;
};

void KeepResult(void* context, const tp7xx_fleet_result* result)
{
    auto* answer = static_cast<FleetAnswer*>(context);
    answer->code = result->result;
    answer->message = result->message;
}

Verdict CapiFleet(const std::string& path)
{
    tp7xx_fleet* fleet = nullptr;
    EXPECT_EQ(tp7xx_fleet_create(0, &fleet), TP7XX_OK);
    std::uint64_t id = 0;
    EXPECT_EQ(tp7xx_fleet_add_device(fleet, path.c_str(), &id), TP7XX_OK) << tp7xx_last_error();
    FleetAnswer answer;
    EXPECT_EQ(tp7xx_fleet_poll(fleet, 20000, KeepResult, &answer), TP7XX_OK);
    tp7xx_fleet_destroy(fleet);
    return {answer.code, answer.message};
}

TEST(DevicePathTest, WhatIsNoPrintersDeviceGetsOneVerdictAtOnceOnEverySurface)
{
    const std::string file = testing::TempDir() + "tp7xx-not-a-device";
    std::ofstream(file, std::ios::binary) << "keep these bytes";
    const std::string fifo = testing::TempDir() + "tp7xx-fifo-" + std::to_string(getpid());
    unlink(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        const char* kind;
    };
    const Case cases[] = {
        {"/dev/null", "one of the kernel's memory devices"},
        {"/dev/zero", "one of the kernel's memory devices"},
        {file, "a regular file"},
        {testing::TempDir(), "a folder"},
        {fifo, "a FIFO"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string reason = "the device '" + c.path + "' is " + c.kind;
        const auto start = Clock::now();
        for (const Verdict& verdict :
             {ToolStatus(c.path), ToolWatch(c.path), CapiStatus(c.path), CapiFleet(c.path)}) {
            EXPECT_EQ(verdict.code, TP7XX_ERROR_CONNECTION) << verdict.reason;
            EXPECT_NE(verdict.reason.find(reason), std::string::npos) << verdict.reason;
        }
        EXPECT_LT(Clock::now() - start, AtOnce);
    }
    EXPECT_EQ(Contents(file), "keep these bytes");
    unlink(fifo.c_str());
}

} // namespace
