// The tool against schedulers that misbehave, as a user meets them: a status by queue name and
// the list of every queue end within the one bound of a question to CUPS (10 s), exit 1, and say
// the scheduler's own error (the doctor in its failed step), never that it knows no such queue
// or lists none. All schedulers are asked at once, so
// the test waits the bound only once.
#include "fakes/fake_cups_scheduler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using tp7xx::test::FakeCupsScheduler;
using tp7xx::test::SchedulerScript;

// Restated here because the tool runs as a separate program. It must agree with the "10 s" in the
// expected error text.
constexpr auto QuestionBound = std::chrono::seconds(10);
// Starting the program and everything around the question.
constexpr auto Margin = std::chrono::milliseconds(1500);

// The tp7xx program running with CUPS_SERVER set, its output collected.
class ToolRun {
public:
    // Starts the program and returns at once, so that several runs can overlap; the time counts
    // from here. If a pipe cannot be made, spawned stays false and Finish reports it.
    ToolRun(const std::vector<std::string>& arguments, const std::string& server)
        : start(Clock::now())
    {
        std::vector<std::string> environment{"CUPS_SERVER=" + server};
        for (char** variable = environ; *variable != nullptr; ++variable) {
            // An inherited CUPS_SERVER is left out, because with two entries of one name it would
            // be unclear which the program sees. The equals sign keeps longer names that merely
            // begin the same way.
            if (std::string(*variable).rfind("CUPS_SERVER=", 0) != 0) {
                environment.emplace_back(*variable);
            }
        }
        std::vector<std::string> words{TP7XX_PROGRAM};
        words.insert(words.end(), arguments.begin(), arguments.end());
        int out[2];
        int err[2];
        // Close-on-exec keeps these pipes out of the other programs started meanwhile. A write end
        // inherited by one of them would hold back the end of this output until that program exits
        // too. The copies made as 1 and 2 do not carry the flag and stay open.
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        // These pointers lead into words and environment, which must stay alive and unchanged
        // until posix_spawn has returned.
        const std::vector<char*> argv = Pointers(words);
        const std::vector<char*> envp = Pointers(environment);
        // posix_spawn returns an error number rather than setting errno, and 0 means success.
        spawned =
            posix_spawn(&pid, TP7XX_PROGRAM, &actions, nullptr, argv.data(), envp.data()) == 0;
        posix_spawn_file_actions_destroy(&actions);
        // The parent has to give up its own write ends, or its reads would never meet the end of
        // the output and ReadAll would not return.
        close(out[1]);
        close(err[1]);
        output = out[0];
        errors = err[0];
    }
    ~ToolRun()
    {
        // Both descriptors are set together, so one test covers the two.
        if (output >= 0) {
            close(output);
            close(errors);
        }
    }
    // A copy would close the same descriptors a second time.
    ToolRun(const ToolRun&) = delete;
    ToolRun& operator=(const ToolRun&) = delete;

    // Waits for the end; true when the program ran.
    bool Finish()
    {
        if (!spawned) {
            return false;
        }
        // Reading comes before waiting: a program that fills a pipe blocks until someone reads,
        // and would never exit while the parent sat in waitpid.
        ReadAll();
        int status = 0;
        waitpid(pid, &status, 0);
        // Taken when this run is collected, so it includes any wait for runs collected before it.
        // It can be longer than the program ran, not shorter.
        took = Clock::now() - start;
        // A program ended by a signal has no exit code and gets -1, which differs from the
        // expected 1.
        exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return true;
    }

    int exitStatus = -1;
    std::string out;
    std::string err;
    Clock::duration took{};

private:
    // The strings are taken by non-const reference because argv and envp want char*. The closing
    // null pointer marks the end of the array, as exec requires.
    static std::vector<char*> Pointers(std::vector<std::string>& words)
    {
        std::vector<char*> pointers;
        for (std::string& word : words) {
            pointers.push_back(word.data());
        }
        pointers.push_back(nullptr);
        return pointers;
    }

    // Serves both pipes from one poll, so that a program writing much to one stream does not block
    // while the other is being read.
    void ReadAll()
    {
        pollfd ends[] = {{output, POLLIN, 0}, {errors, POLLIN, 0}};
        std::string* into[] = {&out, &err};
        int open = 2;
        while (open > 0 && poll(ends, 2, -1) > 0) {
            for (int i = 0; i < 2; ++i) {
                // Any event counts, not just POLLIN: a closed pipe may report POLLHUP alone, and
                // the read below then returns 0.
                if (ends[i].revents == 0) {
                    continue;
                }
                char piece[4096];
                const ssize_t count = read(ends[i].fd, piece, sizeof piece);
                if (count > 0) {
                    into[i]->append(piece, static_cast<std::size_t>(count));
                } else {
                    // poll skips negative descriptors and clears their revents, so a finished
                    // stream is not read again. The real descriptor remains in output or errors
                    // for the destructor.
                    ends[i].fd = -1;
                    --open;
                }
            }
        }
    }

    Clock::time_point start;
    pid_t pid = -1;
    bool spawned = false;
    int output = -1;
    int errors = -1;
};

struct SickScheduler {
    const char* what;
    SchedulerScript script;
    std::string error; // behind "the CUPS scheduler at PATH "
    bool waitsTheBound;
};

TEST(CupsSchedulerSlow, StatusAndListEndWithinTheBoundWithTheSchedulersOwnError)
{
    // Stops before any bracketed detail, so it matches both a silent scheduler and one that sent
    // part of a reply.
    const std::string late = "did not answer within 10 s";
    const SickScheduler schedulers[] = {
        {"silent", FakeCupsScheduler::Silent(), late, true},
        {"headers, then nothing", FakeCupsScheduler::HeadersThenNothing(), late, true},
        {"trickling a byte a second", FakeCupsScheduler::Trickling(std::chrono::seconds(1)), late,
         true},
        {"garbage", FakeCupsScheduler::Garbage(), "sent a reply that is not HTTP", false},
    };
    // A scheduler and the three programs that ask it. The fake is declared first and therefore
    // destroyed last, after the runs.
    struct Runs {
        std::unique_ptr<FakeCupsScheduler> fake;
        std::unique_ptr<ToolRun> status;
        std::unique_ptr<ToolRun> list;
        std::unique_ptr<ToolRun> doctor;
    };
    std::vector<Runs> runs;
    // Everything is started before anything is awaited. Three of the schedulers use up the bound
    // for three programs each, which one after another would take 90 s.
    for (const SickScheduler& scheduler : schedulers) {
        auto fake = std::make_unique<FakeCupsScheduler>(scheduler.script);
        auto status = std::make_unique<ToolRun>(std::vector<std::string>{"status", "tp7xx-sick"},
                                                fake->SocketPath());
        auto list = std::make_unique<ToolRun>(std::vector<std::string>{"list", "--all"},
                                              fake->SocketPath());
        auto doctor = std::make_unique<ToolRun>(std::vector<std::string>{"doctor", "tp7xx-sick"},
                                                fake->SocketPath());
        runs.push_back({std::move(fake), std::move(status), std::move(list), std::move(doctor)});
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const SickScheduler& scheduler = schedulers[i];
        SCOPED_TRACE(scheduler.what);
        const std::string expected =
            "the CUPS scheduler at " + runs[i].fake->SocketPath() + " " + scheduler.error;
        for (ToolRun* run : {runs[i].status.get(), runs[i].list.get(), runs[i].doctor.get()}) {
            // Without a program that ran, the exit status and texts below would mean nothing, so
            // the test stops here.
            ASSERT_TRUE(run->Finish());
            EXPECT_EQ(run->exitStatus, 1) << run->out << run->err;
            // The doctor says it in its steps.
            const std::string& said = run == runs[i].doctor.get() ? run->out : run->err;
            EXPECT_NE(said.find(expected), std::string::npos) << said;
            // These words belong to the answer for a missing queue, which a scheduler that could
            // not be asked has not given.
            EXPECT_EQ(said.find("knows no"), std::string::npos) << said;
            EXPECT_EQ(run->out.find("lists no print queue"), std::string::npos) << run->out;
            EXPECT_LT(run->took, QuestionBound + Margin);
            if (scheduler.waitsTheBound) {
                EXPECT_GE(run->took, QuestionBound - std::chrono::milliseconds(100));
            }
        }
    }
}

} // namespace
