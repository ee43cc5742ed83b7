/*
 * Serves the simulated printer over a pseudo-terminal and runs this executable again as a child
 * process. The constructor keeps the pid only if the spawn succeeded, Wait() collects the child
 * once and remembers its exit code, and the destructor waits too, so no zombie remains.
 */
#include "bench/soak_process.h"

#include "sim/pty_server.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tp7xx::bench {
namespace {

class PtyPrinter : public SoakUsbPrinter {
public:
    explicit PtyPrinter(tp7xx::sim::Engine& engine) : server(engine) {}
    std::string DevicePath() const override { return server.DevicePath(); }

private:
    tp7xx::sim::PtyServer server;
};

} // namespace

std::unique_ptr<SoakUsbPrinter> ServeOverUsbStandIn(tp7xx::sim::Engine& engine)
{
    return std::make_unique<PtyPrinter>(engine);
}

SoakProcess::SoakProcess(const std::vector<std::string>& arguments)
{
    std::vector<std::string> words{"/proc/self/exe"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    // These pointers refer into words, which must not change until posix_spawn returns.
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) == 0) {
        process = pid;
    }
}

SoakProcess::~SoakProcess() { Wait(); }

int SoakProcess::Wait()
{
    // A second waitpid on a collected pid would fail, so later calls return the stored code.
    if (process >= 0 && !waited) {
        int status = 0;
        waitpid(static_cast<pid_t>(process), &status, 0);
        exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        waited = true;
    }
    return exitCode;
}

} // namespace tp7xx::bench
