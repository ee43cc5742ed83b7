// The built programs as a user runs them: tp7xx against a tp7xx-sim process, exit statuses and
// the output of the real binaries.
#include "fakes/shell_command.h"
#include "fakes/test_addresses.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tp7xx_version.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Handed to posix_spawn below, so that the simulator runs with the test's own environment.
extern char** environ;

namespace {

using ProgramRun = tp7xx::test::ShellRun;
using tp7xx::test::TestAddress;

// Single quotes keep the shell from splitting or expanding the text. The text itself must hold no
// single quote, which would end the quoting early.
std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// Standard output and exit status of tp7xx with these arguments; standard error is dropped.
ProgramRun RunTp7xx(const std::vector<std::string>& arguments)
{
    std::string command = Quoted(TP7XX_PROGRAM);
    for (const auto& argument : arguments) {
        command += " " + Quoted(argument);
    }
    return tp7xx::test::RunShell(command + " 2>/dev/null");
}

// tp7xx-sim as a child process, stopped with SIGINT the way a user stops it with Ctrl+C.
class SimProcess {
public:
    // Connects the simulator's standard output to a pipe that NextChannel reads. If no pipe can be
    // made, pid stays -1 and output stays null, so NextChannel returns an empty string and the
    // destructor has nothing to stop or close.
    explicit SimProcess(const std::vector<std::string>& arguments)
    {
        int fds[2];
        if (pipe(fds) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::vector<std::string> all{TP7XX_SIM_PROGRAM};
        all.insert(all.end(), arguments.begin(), arguments.end());
        // The pointers lead into the strings of `all`, which must therefore stay unchanged until
        // posix_spawn has returned. The list has to end with a null pointer.
        std::vector<char*> argv;
        for (auto& argument : all) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        // posix_spawn returns the error number itself and may leave pid unspecified on failure;
        // setting it back to -1 keeps the destructor from signalling some other process.
        if (posix_spawn(&pid, TP7XX_SIM_PROGRAM, &actions, nullptr, argv.data(), environ) != 0) {
            pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        // The parent must give up its copy of the write end: while it is open, fgets would never
        // see the end of the output after the simulator ended, and NextChannel would block.
        close(fds[1]);
        // From here the stream owns the read end, and fclose in the destructor closes both.
        output = fdopen(fds[0], "r");
    }
    // Waits without a bound for the simulator to end after SIGINT, which also reaps it. The pipe
    // is closed only afterwards, so the simulator still has a reader for what it prints while
    // stopping.
    ~SimProcess()
    {
        if (pid > 0) {
            kill(pid, SIGINT);
            int status = 0;
            waitpid(pid, &status, 0);
        }
        if (output != nullptr) {
            fclose(output);
        }
    }
    // A copy would signal the same process and close the same stream a second time.
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // The next "listening on ..." announcement, without the prefix; empty when the simulator
    // ended instead.
    std::string NextChannel()
    {
        char line[512];
        // Blocks until a line arrives or the output ends. Other lines are skipped, and the line
        // ending is cut so that callers can compare the address exactly.
        while (output != nullptr && fgets(line, sizeof line, output) != nullptr) {
            std::string text(line);
            const std::string prefix = "listening on ";
            if (text.rfind(prefix, 0) == 0) {
                text = text.substr(prefix.size());
                while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
                    text.pop_back();
                }
                return text;
            }
        }
        return {};
    }

private:
    pid_t pid = -1;
    FILE* output = nullptr;
};

TEST(Program, HelpAndUsageErrorsGiveTheirExitStatus)
{
    EXPECT_EQ(RunTp7xx({"--help"}).exitStatus, 0);
    EXPECT_EQ(RunTp7xx({"status", "--help"}).exitStatus, 0);
    EXPECT_EQ(RunTp7xx({}).exitStatus, 2);
    EXPECT_EQ(RunTp7xx({"density", "--device", "/dev/null", "dark"}).exitStatus, 2);
}

TEST(Program, StatusAndFirmwareFromASimulatorProcess)
{
    const std::string address = TestAddress(102);
    // The TCP address is announced before the pseudo-terminal, and the two calls below rely on
    // that order. Waiting for the announcements also keeps the tool from connecting before the
    // simulator listens.
    SimProcess sim({"--tcp", address, "--pty", "--firmware", "FW-PROCESS 7"});
    ASSERT_EQ(sim.NextChannel(), address + ":9100");
    const std::string pty = sim.NextChannel();
    ASSERT_EQ(pty.rfind("/dev/", 0), 0u) << pty;

    const ProgramRun status = RunTp7xx({"status", "--host", address, "--json"});
    ASSERT_EQ(status.exitStatus, 0);
    const auto json = nlohmann::json::parse(status.out);
    EXPECT_EQ(json.at("printStateText"), "idle");
    // 32 bytes of two hex digits with one separator between neighbours: 32 * 3 - 1 = 95
    // characters.
    EXPECT_EQ(json.at("raw").get<std::string>().size(), 32u * 3 - 1);

    const ProgramRun firmware = RunTp7xx({"firmware", "--device", pty});
    ASSERT_EQ(firmware.exitStatus, 0);
    EXPECT_NE(firmware.out.find("FW-PROCESS 7"), std::string::npos) << firmware.out;
}

// Bad input gets exit status 2 from the real binaries, never an abort (134).
TEST(Program, BadInputIsAUsageErrorOfBothPrograms)
{
    const std::vector<std::vector<std::string>> tp7xx = {
        {"print", "--device", "/dev/null", "/tmp"},
        {"firmware-update", "--device", "/dev/null", "/tmp"},
        {"bogus"},
        {"status", "--host", "[::1"},
    };
    for (const auto& arguments : tp7xx) {
        EXPECT_EQ(RunTp7xx(arguments).exitStatus, 2) << arguments.front();
    }
    const std::vector<std::string> sim = {
        "--fault slow=4294967296",
        "--fault drip=4294967296",
        "--fault close-after=99999999999999999999",
        "--port 70000",
        "--media -1",
        "--battery 8",
        "--exit-after x",
        "--no-such-flag",
        // A fleet's addresses: backwards, twice, too many, not numeric, not served, and an
        // option that is not the printers' own after --at.
        "--tcp 127.0.0.9-127.0.0.1",
        "--tcp 127.0.0.1,127.0.0.2 --tcp 127.0.0.1",
        "--tcp 127.0.0.1-127.1.0.1",
        "--tcp 127.0.0.1,printer.local",
        "--tcp 127.0.0.1, --state idle",
        "--tcp 127.0.0.1 --at 127.0.0.2 --state busy",
        "--tcp 127.0.0.1 --at 127.0.0.1 --trace",
        "--tcp 127.0.0.1 --at 127.0.0.1 --fault sideways",
        "--tcp 127.0.0.1 --at",
    };
    for (const auto& arguments : sim) {
        const std::string command = Quoted(TP7XX_SIM_PROGRAM) + " " + arguments + " 2>/dev/null";
        // std::system gives a wait status, not an exit status, so it has to be taken apart before
        // comparing with 2.
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << arguments;
    }
}

// One simulator process for a fleet: each printer answers with its own state and faults, the
// options after each --at laid on top of what held for those printers before.
TEST(Program, OneSimulatorProcessServesAFleet)
{
    const auto at = [](int host) { return TestAddress(host, 1); };
    // Printer 6 shows the layering: it starts with media 8, gets state error and media 0 with
    // printer 5, then state busy alone, so it ends busy and still without media.
    SimProcess sim({"--tcp",   at(1) + "-" + at(20) + "," + at(30),
                    "--media", "8",
                    "--at",    at(3),
                    "--state", "printing",
                    "--at",    at(5) + "-" + at(6),
                    "--state", "error",
                    "--media", "0",
                    "--at",    at(6),
                    "--state", "busy",
                    "--at",    at(9),
                    "--fault", "close-after=5"});
    // A fleet is announced in one line from its first to its last address; 1 to 20 and 30 make 21
    // printers.
    ASSERT_EQ(sim.NextChannel(), at(1) + ":9100 .. " + at(30) + ":9100 (21 printers)");
    const struct {
        std::string address;
        const char* printState;
        bool mediaPresent;
    } cases[] = {
        {at(1), "idle", true},  {at(3), "printing", true}, {at(5), "error", false},
        {at(6), "busy", false}, {at(20), "idle", true},    {at(30), "idle", true},
    };
    std::string mediaPresent;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const ProgramRun status = RunTp7xx({"status", "--host", c.address, "--json"});
        ASSERT_EQ(status.exitStatus, 0);
        const auto json = nlohmann::json::parse(status.out);
        EXPECT_EQ(json.at("printStateText"), c.printState);
        const std::string media = json.at("mediaStatusText");
        // The first case has media, and its text becomes the reference: later printers with media
        // must give the same text, those without a different one. A case without media must not
        // come first.
        if (mediaPresent.empty() && c.mediaPresent) {
            mediaPresent = media;
        }
        EXPECT_EQ(media == mediaPresent, c.mediaPresent) << media;
    }
    // The cut printer fails at once, and the others go on answering.
    EXPECT_NE(RunTp7xx({"status", "--host", at(9)}).exitStatus, 0);
    EXPECT_EQ(RunTp7xx({"status", "--host", at(10)}).exitStatus, 0);
    // Nothing listens beside the fleet.
    EXPECT_NE(RunTp7xx({"status", "--host", at(21)}).exitStatus, 0);
}

TEST(Program, BothProgramsTellTheirVersion)
{
    EXPECT_EQ(RunTp7xx({"--version"}).out, "tp7xx " TP7XX_VERSION "\n");
    FILE* pipe = popen((Quoted(TP7XX_SIM_PROGRAM) + " --version").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[128] = {};
    ASSERT_NE(fgets(line, sizeof line, pipe), nullptr);
    // pclose gives the wait status, which is 0 only when the program exited by itself with status
    // 0.
    EXPECT_EQ(pclose(pipe), 0);
    EXPECT_EQ(std::string(line), "tp7xx-sim " TP7XX_VERSION "\n");
}

// A second Ctrl-C during a firmware block ends the program at once, saying what it leaves behind.
TEST(Program, ASecondCtrlCStopsAFirmwareUpdateAtOnce)
{
    SimProcess sim({"--tcp", TestAddress(101), "--pty"});
    ASSERT_EQ(sim.NextChannel(), TestAddress(101) + ":9100");
    const std::string pty = sim.NextChannel();
    const std::string block = testing::TempDir() + "tp7xx-program-block";
    std::ofstream(block, std::ios::binary) << std::string(300, 'f');
    const std::string errors = testing::TempDir() + "tp7xx-program-ctrl-c";

    const std::string command = Quoted(TP7XX_PROGRAM) + " firmware-update --device " + Quoted(pty) +
                                " " + Quoted(block) + " --delay 30000 2>" + Quoted(errors);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The inner exec replaces the shell with the tool, so child is the tool's own process: the
        // signals reach it directly and waitpid gives its status.
        execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), static_cast<char*>(nullptr));
        // Reached only if execl fails. _exit leaves without running the test program's exit
        // handlers or flushing its buffers in the forked copy.
        _exit(127);
    }
    // The header goes out at once; the 30 s pause before the data follows.
    usleep(700 * 1000);
    kill(child, SIGINT);
    // Two SIGINTs pending together can merge into one, so the tool gets time to take the first
    // before the second is sent.
    usleep(200 * 1000);
    const auto start = std::chrono::steady_clock::now();
    kill(child, SIGINT);
    int status = 0;
    waitpid(child, &status, 0);
    // The bound lies far below the 30 s pause, so a tool that sat the pause out would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    std::ifstream in(errors);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The first interrupt only announces that the block will be finished; the second one gives the
    // words checked next.
    EXPECT_NE(text.find("finishing block 1 of 1"), std::string::npos) << text;
    EXPECT_NE(text.find("stopped at once in block 1 of 1"), std::string::npos) << text;
    EXPECT_NE(text.find("Switch it off and on"), std::string::npos) << text;
}

TEST(Program, APrinterThatDoesNotAnswerGivesExitOne)
{
    // Status 1 means the command was well formed but brought no result, as opposed to 2 for a
    // usage error.
    EXPECT_EQ(RunTp7xx({"status", "--host", TestAddress(103)}).exitStatus, 1);
}

} // namespace
