/*
 * Starts and controls the holder with POSIX calls: posix_spawn with its standard output on a pipe,
 * poll and read with a deadline, signals to kill, stop and continue it, and waitpid to collect it.
 * Start sets process and output, which the other methods rely on.
 */
#include "lock/holder_process.h"

#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tp7xx::test {

void HolderProcess::Start(const std::vector<std::string>& arguments)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        throw std::runtime_error("pipe");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    std::string path = LOCK_HOLDER_PATH;
    // argv needs writable char pointers, so the words are copied; the copies must live until
    // posix_spawn returns.
    std::vector<std::string> words = arguments;
    std::vector<char*> argv{path.data()};
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int result = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With this write end left open, the pipe would never report its end when the holder exits,
    // and a read would wait out its deadline.
    close(pipeEnds[1]);
    if (result != 0) {
        close(pipeEnds[0]);
        throw std::runtime_error("posix_spawn " + path);
    }
    process = pid;
    output = pipeEnds[0];
}

HolderProcess::~HolderProcess()
{
    if (!ended) {
        // SIGKILL also ends a holder that is stopped. The Wait after it collects the process,
        // which would otherwise remain as a zombie.
        Kill();
        Wait();
    }
    close(static_cast<int>(output));
}

bool HolderProcess::ReadChar(char& c, std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd entry{static_cast<int>(output), POLLIN, 0};
    if (left.count() <= 0 || poll(&entry, 1, static_cast<int>(left.count())) != 1) {
        return false;
    }
    // poll also wakes when the holder has closed its end; read then returns 0, which counts as no
    // character.
    return read(static_cast<int>(output), &c, 1) == 1;
}

void HolderProcess::Kill() { kill(static_cast<pid_t>(process), SIGKILL); }

void HolderProcess::Stop() { kill(static_cast<pid_t>(process), SIGSTOP); }

void HolderProcess::Resume() { kill(static_cast<pid_t>(process), SIGCONT); }

int HolderProcess::Wait()
{
    int status = 0;
    waitpid(static_cast<pid_t>(process), &status, 0);
    // From here the pid may be reused, so the destructor must not signal it.
    ended = true;
    // A holder ended by a signal, as after Kill, has no exit code and gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace tp7xx::test
