#pragma once
// Lock folders of a test's own and processes that ask for their locks, for the POSIX lock
// tests.
#include <filesystem>
#include <functional>
#include <grp.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tp7xx::test {

// A folder of the test's own, removed with everything in it afterwards.
class ScratchFolder {
public:
    ScratchFolder()
        : path("/tmp/tp7xx-lock-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++))
    {
        mkdir(path.c_str(), 0755);
    }
    ~ScratchFolder() { std::filesystem::remove_all(path); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::string Path(const std::string& name) const { return path + "/" + name; }

    const std::string path;

private:
    static inline int counter = 0;
};

// A folder of exactly this mode, whatever the umask.
inline bool MakeFolder(const std::string& path, mode_t mode)
{
    return mkdir(path.c_str(), 0) == 0 && chmod(path.c_str(), mode) == 0;
}

inline std::set<std::string> Entries(const std::string& folder)
{
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Who a child process becomes before it asks (only root can become another user).
struct TestUser {
    uid_t uid;
    gid_t gid;
    std::vector<gid_t> groups; // supplementary
};

// In a child (after fork): becomes the user; exits with 10 when it cannot.
inline void BecomeUser(const TestUser& user)
{
    if (setgroups(user.groups.size(), user.groups.data()) != 0 || setgid(user.gid) != 0 ||
        setuid(user.uid) != 0) {
        _exit(10);
    }
}

// Runs work in a forked child, as user when one is given; its result is the exit code. -1 when
// the child died otherwise.
inline int InChild(const std::function<int()>& work, const TestUser* user = nullptr)
{
    const pid_t child = fork();
    if (child == 0) {
        if (user != nullptr) {
            BecomeUser(*user);
        }
        _exit(work());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Forks a child that asks for the lock twice: while the parent holds it, and after release()
// has given it back in the parent. ask(timeout) runs in the child and is true when it got the
// lock. The child's exit code: 0 as it should be, 1 it got the lock beside the parent, 2 not
// even after the parent, 3 the lock refused it (10: it could not become the user).
inline int ChildAsksTwice(const std::function<bool(std::uint32_t)>& ask,
                          const std::function<void()>& release, const TestUser* user = nullptr)
{
    int toParent[2];
    int toChild[2];
    if (pipe(toParent) != 0 || pipe(toChild) != 0) {
        return -1;
    }
    const pid_t child = fork();
    if (child == 0) {
        if (user != nullptr) {
            BecomeUser(*user);
        }
        char signal = 0;
        int code = 0;
        try {
            code = ask(100) ? 1 : 0;
            if (write(toParent[1], "x", 1) != 1 || read(toChild[0], &signal, 1) != 1) {
                _exit(11);
            }
            code = code != 0 ? code : ask(5000) ? 0 : 2;
        } catch (...) {
            code = 3;
        }
        _exit(code);
    }
    char signal = 0;
    const bool asked = read(toParent[0], &signal, 1) == 1;
    release();
    const bool told = asked && write(toChild[1], "x", 1) == 1;
    int status = 0;
    waitpid(child, &status, 0);
    for (const int end : {toParent[0], toParent[1], toChild[0], toChild[1]}) {
        close(end);
    }
    return told && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace tp7xx::test
