#include "fakes/private_cupsd.h"

#include "common/unicode.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace tp7xx::test {
namespace {

constexpr auto StartTimeout = std::chrono::seconds(10);
constexpr auto StopTimeout = std::chrono::seconds(5);

// A file that cannot be opened reads as empty, so an error message built from a log that was never
// written just ends early.
std::string ReadFile(const std::string& path)
{
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream file(path);
    file << text;
    if (!file) {
        throw std::runtime_error("cannot write " + path);
    }
}

// Looks through fixed folders, since execve does not search PATH and a user's PATH often lacks the
// sbin folders where cupsd lives.
std::string Program(const char* name)
{
    for (const char* folder : {"/usr/sbin/", "/usr/bin/", "/sbin/", "/bin/"}) {
        const std::string path = std::string(folder) + name;
        if (access(path.c_str(), X_OK) == 0) {
            return path;
        }
    }
    throw std::runtime_error(std::string(name) + " is not installed (Debian package cups)");
}

// The environment of this process without what umockdev's preload adds: the scheduler and its
// tools run on the real system, not in a test's mocked device tree.
std::vector<std::string> ChildEnvironment()
{
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable = *entry;
        // rfind with position 0 tests only the start of the text: "LD_PRELOAD=/x.so" is found at 0
        // and dropped, while "MY_LD_PRELOAD=1" is kept.
        if (variable.rfind("LD_PRELOAD=", 0) != 0 && variable.rfind("UMOCKDEV_DIR=", 0) != 0) {
            variables.push_back(variable);
        }
    }
    return variables;
}

// Builds the null-terminated array execve expects. The pointers lead into the given strings, which
// must outlive the result and stay unchanged.
std::vector<char*> Pointers(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// Starts a program whose standard input and output are /dev/null and whose errors go to
// errorFile (or nowhere). With dieWithParent, it gets SIGTERM when the starting thread ends.
pid_t Spawn(std::vector<std::string> arguments, const std::string& errorFile, bool dieWithParent)
{
    // Everything that allocates memory is prepared before the fork: another thread may hold the
    // allocator's lock at that moment, and the child would wait for it forever.
    std::vector<std::string> environment = ChildEnvironment();
    std::vector<char*> argv = Pointers(arguments);
    std::vector<char*> envp = Pointers(environment);
    const std::string errors = errorFile.empty() ? "/dev/null" : errorFile;
    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error(std::string("fork failed: ") + std::strerror(errno));
    }
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        if (dieWithParent) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
        }
        const int null = open("/dev/null", O_RDWR);
        // O_TRUNC empties the file, so a command's errors are not mixed with those of the one
        // before.
        const int error = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (null < 0 || error < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0 || dup2(error, 2) < 0) {
            _exit(127);
        }
        execve(argv[0], argv.data(), envp.data());
        // Reached only when execve failed. _exit skips the exit handlers and stream buffers copied
        // from the test program; the parent sees exit code 127.
        _exit(127);
    }
    return pid;
}

// Runs a program to its end; its error output (lpadmin's reasons) comes back in `output`.
int Run(std::vector<std::string> arguments, const std::string& folder, std::string& output)
{
    const std::string errorFile = folder + "/command-errors";
    const pid_t pid = Spawn(std::move(arguments), errorFile, false);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Read after the wait, when the program has written all it will.
    output = ReadFile(errorFile);
    // A program killed by a signal has no exit code and gives -1, so any result but 0 means
    // failure.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A connection succeeds only once the scheduler listens; the socket file missing or having no
// listener counts as not yet.
bool Accepts(const std::string& socketPath)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address is zeroed and one byte is held back, so the path ends in a null. On Linux
    // sun_path has 108 bytes, which the folder and socket name must fit.
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
    const bool connected =
        connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    close(fd);
    return connected;
}

std::string TemporaryFolder()
{
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp replaces the X's in place, so the pattern becomes
    // the path of a new folder only this user can enter.
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/tp7xx-cupsd-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a folder for cupsd: " +
                                 std::string(std::strerror(errno)));
    }
    return pattern;
}

// RequestCount relies on "AccessLogLevel all": at the default level the log leaves out plain
// queries.
std::string SchedulerConfiguration(const std::string& socketPath)
{
    // Only the socket: no TCP port, no browsing, no web interface; every operation allowed to
    // the tests, which run as root or as the folder's owner.
    return "Listen " + socketPath +
           "\n"
           "Browsing No\n"
           "BrowseLocalProtocols none\n"
           "DefaultAuthType None\n"
           "WebInterface No\n"
           "LogLevel warn\n"
           "AccessLogLevel all\n"
           "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
           "<Policy default>\n"
           "  JobPrivateAccess default\n  JobPrivateValues default\n"
           "  SubscriptionPrivateAccess default\n  SubscriptionPrivateValues default\n"
           "  <Limit All>\n    Order deny,allow\n  </Limit>\n"
           "</Policy>\n";
}

// The system's programs for the scheduler (Debian's ServerBin), as this scheduler may run them.
// It takes a queue only where it can run the backend of the URI's scheme, and some backends are
// the system's root's alone (usb and lpd are mode 744): a scheduler of an ordinary user would
// refuse every usb:// queue with "Bad device-uri scheme". So each backend that this user cannot
// run has a stand-in, which prints nothing (the tests look queues up, they print through none);
// every other one, and every other folder, is the system's own. As root, all are.
constexpr const char* SystemServerBin = "/usr/lib/cups";

void MakeServerBin(const std::string& bin)
{
    namespace fs = std::filesystem;
    fs::create_directory(bin);
    fs::create_directory(bin + "/backend");
    for (const auto& entry : fs::directory_iterator(SystemServerBin)) {
        if (entry.path().filename() != "backend") {
            fs::create_directory_symlink(entry.path(),
                                         bin + "/" + entry.path().filename().string());
        }
    }
    for (const auto& entry : fs::directory_iterator(std::string(SystemServerBin) + "/backend")) {
        const std::string scheme = entry.path().filename().string();
        const std::string own = bin + "/backend/" + scheme;
        if (access(entry.path().c_str(), X_OK) == 0) {
            fs::create_symlink(entry.path(), own);
        } else {
            WriteFile(own, "#!/bin/sh\necho 'ERROR: a stand-in prints nothing (" + scheme +
                               " backend of a test scheduler)' >&2\nexit 1\n");
            fs::permissions(own, fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
        }
    }
}

std::string FilesConfiguration(const std::string& folder)
{
    return "ServerRoot " + folder + "/root\n" + "ServerBin " + folder + "/bin\n" + "StateDir " +
           folder + "/state\n" + "CacheDir " + folder + "/cache\n" + "RequestRoot " + folder +
           "/spool\n" + "TempDir " + folder + "/tmp\n" + "ErrorLog " + folder + "/log/error_log\n" +
           "AccessLog " + folder + "/log/access_log\n" + "PageLog " + folder + "/log/page_log\n" +
           "SystemGroup root\n";
}

} // namespace

PrivateCupsd::PrivateCupsd() : folder(TemporaryFolder()), socketPath(folder + "/cupsd.sock")
{
    for (const char* sub : {"/root", "/state", "/cache", "/spool", "/tmp", "/log"}) {
        std::filesystem::create_directory(folder + sub);
    }
    MakeServerBin(folder + "/bin");
    WriteFile(folder + "/root/cupsd.conf", SchedulerConfiguration(socketPath));
    WriteFile(folder + "/root/cups-files.conf", FilesConfiguration(folder));
    if (const char* server = std::getenv("CUPS_SERVER")) {
        hadServer = true;
        previousServer = server;
    }
    setenv("CUPS_SERVER", socketPath.c_str(), 1);
    pid = Spawn({Program("cupsd"), "-f", "-c", folder + "/root/cupsd.conf", "-s",
                 folder + "/root/cups-files.conf"},
                "", true);
    try {
        WaitUntilListening();
    } catch (...) {
        Stop();
        throw;
    }
}

PrivateCupsd::~PrivateCupsd() { Stop(); }

void PrivateCupsd::WaitUntilListening()
{
    const auto deadline = std::chrono::steady_clock::now() + StartTimeout;
    while (!Accepts(socketPath)) {
        int status = 0;
        // Returns 0 while the child runs and its pid once it has ended. That also reaps it, so pid
        // is cleared to keep Stop from signalling a number the system may have given to another
        // process.
        if (waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            throw std::runtime_error("cupsd ended at once: " + ReadFile(folder + "/log/error_log"));
        }
        if (std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("cupsd does not listen on " + socketPath + ": " +
                                     ReadFile(folder + "/log/error_log"));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Asks politely first and kills after StopTimeout. The child is reaped before the folder goes, so
// that it no longer writes there.
void PrivateCupsd::Stop()
{
    if (pid > 0) {
        kill(pid, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + StopTimeout;
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        pid = -1;
    }
    if (hadServer) {
        setenv("CUPS_SERVER", previousServer.c_str(), 1);
    } else {
        unsetenv("CUPS_SERVER");
    }
    // The overload with an error code does not throw, which matters because the destructor runs
    // this.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

void PrivateCupsd::AddQueue(const std::string& name, const std::string& deviceUri)
{
    std::string output;
    if (Run({Program("lpadmin"), "-p", name, "-E", "-v", deviceUri, "-m", "raw"}, folder, output) !=
        0) {
        throw std::runtime_error("lpadmin -p " + name + " -v " + deviceUri + " failed: " + output);
    }
}

// The exit code is dropped, so removing a queue that does not exist passes silently.
void PrivateCupsd::RemoveQueue(const std::string& name)
{
    std::string output;
    Run({Program("lpadmin"), "-x", name}, folder, output);
}

// Counts from the scheduler's start, so a test compares the values before and after its action.
// The lpstat call sends requests too, which count if they are of the operation asked for.
std::size_t PrivateCupsd::RequestCount(const std::string& operation) const
{
    // The scheduler serves one request after the other and logs each as it completes: once an
    // answer to a later request is in, every earlier one is in the log.
    std::string ignored;
    Run({Program("lpstat"), "-d"}, folder, ignored);
    std::istringstream log(ReadFile(folder + "/log/access_log"));
    std::size_t count = 0;
    for (std::string line; std::getline(log, line);) {
        // The spaces make it match the whole word: "Get-Printers" does not count a line with
        // "CUPS-Get-Printers".
        if (line.find(" " + operation + " ") != std::string::npos) {
            ++count;
        }
    }
    return count;
}

PrivateCupsd& SharedCupsd()
{
    // Built at the first call. cupsd ends with the thread that makes this call, so that thread
    // must last as long as the tests.
    static PrivateCupsd scheduler;
    return scheduler;
}

namespace {

// libcups reads CUPS_SERVER once per thread, at its first use: in a test program that uses the
// shared scheduler, it is running before the first test, so no earlier test's question to CUPS
// fixes the main thread on another server.
class SharedCupsdFirst : public testing::Environment {
public:
    void SetUp() override { SharedCupsd(); }
};

// The variable exists for its initialiser, which registers the environment before main runs.
// GoogleTest owns the object and deletes it.
[[maybe_unused]] testing::Environment* const sharedCupsdFirst =
    testing::AddGlobalTestEnvironment(new SharedCupsdFirst);

} // namespace

ScopedCupsQueue::ScopedCupsQueue(std::string name, const std::string& deviceUri)
    : name(std::move(name))
{
    SharedCupsd().AddQueue(this->name, deviceUri);
}

ScopedCupsQueue::~ScopedCupsQueue() { SharedCupsd().RemoveQueue(name); }

std::wstring ScopedCupsQueue::WideName() const
{
    return quor::common::Utf8ToWide(name.data(), name.size());
}

ScopedEnvironmentVariable::ScopedEnvironmentVariable(std::string name, const std::string& value)
    : name(std::move(name))
{
    // Copied into a string because setenv may invalidate the pointer getenv returned.
    if (const char* current = std::getenv(this->name.c_str())) {
        hadValue = true;
        previous = current;
    }
    setenv(this->name.c_str(), value.c_str(), 1);
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable()
{
    // Objects for the same variable may be nested: destroyed in reverse order, each puts back what
    // it found.
    if (hadValue) {
        setenv(name.c_str(), previous.c_str(), 1);
    } else {
        unsetenv(name.c_str());
    }
}

} // namespace tp7xx::test
