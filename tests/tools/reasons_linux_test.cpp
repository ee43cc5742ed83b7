// The reasons of the faults only Linux has a route for: CUPS device URIs of a kind the library
// does not speak to, and a USB print interface the user may not open. Every surface gives the
// same code and reason, and the advice names the fix.
#include "fakes/private_cupsd.h"
#include "fakes/tools/run_cli.h"
#include "fakes/tools/simulated_printer.h"
#include "fakes/tools/surfaces.h"

#include "native/export/tp7xx.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <grp.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

using tp7xx::test::AskEverySurface;
using tp7xx::test::ScopedCupsQueue;
using tp7xx::test::SurfaceAnswer;
using tp7xx::test::Surfaces;
using tp7xx::test::TargetKind;

const char* const ProbeDevice = "TP7XX_REASONS_PROBE_DEVICE";

nlohmann::json ToJson(const SurfaceAnswer& answer)
{
    return {
        {"code", answer.code}, {"text", answer.text}, {"hint", answer.hint}, {"step", answer.step}};
}

SurfaceAnswer FromJson(const nlohmann::json& json)
{
    return {json.at("code"), json.at("text"), json.at("hint"), json.at("step")};
}

TEST(ReasonsLinux, PortsTheLibraryDoesNotSpeakToNameThemselves)
{
    const ScopedCupsQueue otherPort("tp7xx-reasons-9101", "socket://127.0.0.110:9101");
    const ScopedCupsQueue ipp("tp7xx-reasons-ipp", "ipp://127.0.0.111/printers/label");
    struct Case {
        std::string queue;
        const char* reason;
    };
    const Case cases[] = {
        {otherPort.Name(), "names port 9101: the printer's protocol runs on port 9100 only"},
        {ipp.Name(), "has the scheme 'ipp'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.queue);
        const Surfaces surfaces = AskEverySurface(TargetKind::Queue, c.queue);
        for (const SurfaceAnswer* answer :
             {&surfaces.status, &surfaces.doctor, &surfaces.watch, &surfaces.capi}) {
            EXPECT_EQ(answer->code, TP7XX_ERROR_NOT_SUPPORTED) << answer->text;
            EXPECT_NE(answer->text.find(c.reason), std::string::npos) << answer->text;
        }
        EXPECT_EQ(surfaces.doctor.step, "port-address");
        EXPECT_NE(surfaces.status.hint.find("socket://"), std::string::npos);
        EXPECT_EQ(surfaces.watch.hint, surfaces.status.hint);
    }
}

// A network queue asked without --network finds no USB printer, and is told what to add.
TEST(ReasonsLinux, ANetworkQueueAskedOverUsbIsToldToAddNetwork)
{
    const ScopedCupsQueue queue("tp7xx-reasons-hint", "socket://127.0.0.112:9100");
    const tp7xx::test::CliRun run = tp7xx::test::RunTp7xx({"status", queue.Name()});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.err.find("no connected supported USB printer serves the queue"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("tp7xx: try: the queue's printer is on the network: add --network"),
              std::string::npos)
        << run.err;
}

// Run in a process of its own, as a user who may not open the device: every surface's answer,
// as JSON on standard output. Skipped unless the test below starts it.
TEST(ReasonsLinux, ProbeADeviceAsAnotherUser)
{
    const char* device = std::getenv(ProbeDevice);
    if (device == nullptr) {
        GTEST_SKIP() << "started by DeviceWithoutPermissionNamesTheFix only";
    }
    const Surfaces surfaces = AskEverySurface(TargetKind::Device, device);
    std::printf("PROBE %s\n", nlohmann::json{{"status", ToJson(surfaces.status)},
                                             {"doctor", ToJson(surfaces.doctor)},
                                             {"watch", ToJson(surfaces.watch)},
                                             {"capi", ToJson(surfaces.capi)}}
                                  .dump()
                                  .c_str());
    std::fflush(stdout);
}

std::string RunAsNobody(const std::string& device, int& exitStatus)
{
    char self[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        return {};
    }
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    const std::string setting = std::string(ProbeDevice) + "=" + device;
    std::vector<std::string> environment{setting};
    for (char** entry = environ; *entry != nullptr; ++entry) {
        environment.emplace_back(*entry);
    }
    std::vector<char*> envp;
    for (auto& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::string filter = "--gtest_filter=ReasonsLinux.ProbeADeviceAsAnotherUser";
    // A printer user of a machine with the package: a member of lp, which lets them lock.
    const group* printerUsers = getgrnam("lp");
    const std::string groups = printerUsers != nullptr
                                   ? "--groups=" + std::to_string(printerUsers->gr_gid)
                                   : std::string("--clear-groups");
    std::vector<std::string> arguments{"setpriv", "--reuid=65534", "--regid=65534", groups,
                                       self,      filter};
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "setpriv", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    std::string output;
    char buffer[4096];
    for (ssize_t got; spawned == 0 && (got = read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            break;
        }
        output.append(buffer, static_cast<std::size_t>(got));
    }
    close(pipeEnds[0]);
    int status = 0;
    while (spawned == 0 && waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    exitStatus = spawned == 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
}

// A device the user may not open is told as such, with the group that would let them, never
// as a printer that is switched off.
TEST(ReasonsLinux, DeviceWithoutPermissionNamesTheFix)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to run the probe as another user";
    }
    tp7xx::test::SimulatedPrinter printer(tp7xx::test::SimulatedPrinter::LoopbackAddress(7),
                                          "reasons-denied");
    const std::string device = printer.DevicePath();
    ASSERT_EQ(chmod(device.c_str(), 0660), 0);
    // The lock folder must let that user lock: the test's own is for everybody
    // (fakes/test_process.h), as the library makes one where the package did not.
    int exitStatus = -1;
    const std::string output = RunAsNobody(device, exitStatus);
    ASSERT_EQ(exitStatus, 0) << output;
    const std::size_t at = output.find("PROBE ");
    ASSERT_NE(at, std::string::npos) << output;
    const auto json = nlohmann::json::parse(output.substr(at + 6, output.find('\n', at) - at - 6));
    const Surfaces surfaces{FromJson(json.at("status")), FromJson(json.at("doctor")),
                            FromJson(json.at("watch")), FromJson(json.at("capi"))};
    for (const SurfaceAnswer* answer :
         {&surfaces.status, &surfaces.doctor, &surfaces.watch, &surfaces.capi}) {
        EXPECT_EQ(answer->code, TP7XX_ERROR_ACCESS_DENIED) << answer->text;
        EXPECT_NE(answer->text.find("permission denied"), std::string::npos) << answer->text;
        EXPECT_NE(answer->text.find("'" + device + "'"), std::string::npos) << answer->text;
    }
    EXPECT_EQ(surfaces.doctor.step, "connect");
    EXPECT_NE(surfaces.status.hint.find("usermod -aG lp"), std::string::npos)
        << surfaces.status.hint;
    EXPECT_EQ(surfaces.watch.hint, surfaces.status.hint);
}

} // namespace
