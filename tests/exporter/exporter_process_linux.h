#pragma once
// The tp7xx program started as a process, as a service manager starts it: its output in a file,
// signals sent to it, its end awaited with a bound. And the files a TLS test needs, made with
// openssl.
#include "exporter_support_linux.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace tp7xx::test {

class ProgramProcess {
public:
    ProgramProcess(std::vector<std::string> arguments, std::string log) : log(std::move(log))
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, this->log.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        std::vector<char*> argv;
        for (auto& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    // Ended as a service manager ends it: SIGTERM, then SIGKILL after 10 s.
    ~ProgramProcess()
    {
        if (pid > 0 && !exitStatus) {
            kill(pid, SIGTERM);
            if (!WaitForExit(std::chrono::seconds(10))) {
                kill(pid, SIGKILL);
                int status = 0;
                waitpid(pid, &status, 0);
            }
        }
    }
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    pid_t Pid() const { return pid; }
    void Signal(int signal) const { kill(pid, signal); }

    // Its exit status (128 + the signal for one that killed it) once it has ended within
    // `bound`; none while it runs.
    std::optional<int> WaitForExit(std::chrono::milliseconds bound)
    {
        const auto until = std::chrono::steady_clock::now() + bound;
        while (!exitStatus) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            if (std::chrono::steady_clock::now() >= until) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return exitStatus;
    }

    std::string Output() const
    {
        std::ifstream file(log);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // The shared objects mapped into it now (/proc/PID/maps), one path a line.
    std::string Mapped() const
    {
        std::ifstream file("/proc/" + std::to_string(pid) + "/maps");
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

private:
    std::string log;
    pid_t pid = -1;
    std::optional<int> exitStatus;
};

// A CA, a server certificate for `address` signed by it, and a client certificate signed by
// it, in `folder`: ca.crt, server.crt, server.key, client.crt, client.key. False when openssl
// failed.
inline bool MakeCertificates(const std::string& folder, const std::string& address)
{
    const std::string in = "cd '" + folder + "' && ";
    const std::string key = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    const auto run = RunCommand(
        "(" + in + "openssl req -x509 " + key +
        " -keyout ca.key -out ca.crt -subj /CN=tp7xx-test-ca -days 2 && "
        "openssl req " +
        key + " -keyout server.key -out server.csr -subj /CN=" + address +
        " && printf 'subjectAltName=IP:" + address +
        "\\n' > san.ext && "
        "openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 2 "
        "-extfile san.ext -out server.crt && "
        "openssl req " +
        key +
        " -keyout client.key -out client.csr -subj /CN=scraper && "
        "openssl x509 -req -in client.csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 2 "
        "-out client.crt)");
    return run.exitStatus == 0;
}

inline std::string MakeFolder(const std::string& name)
{
    const std::string path = ::testing::TempDir() + "tp7xx-" + name;
    RunCommand("rm -rf '" + path + "' && mkdir -p '" + path + "'");
    return path;
}

} // namespace tp7xx::test
