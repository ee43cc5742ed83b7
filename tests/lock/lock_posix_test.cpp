#include "lcl/lock/printer_access_synchronizer.h"

#include "common/win32_error.h"
#include "fakes/counting_new.h"
#include "fakes/recording_logger.h"
#include "lcl/lock/printer_locks.h"
#include "lcl/tp_exception.h"
#include "lock/holder_process.h"
#include "lock/lock_names.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using quor::common::Win32Error;
using quor::lcl::HeldPrinterLock;
using quor::lcl::PrinterAccessSynchronizer;
using quor::lcl::PrinterLocks;
using quor::lcl::PrinterTurnWord;
using tp7xx::test::HolderProcess;
using tp7xx::test::QueueNamed;
using tp7xx::test::RecordingLogger;
using tp7xx::test::UniqueQueueName;

constexpr uid_t Nobody = 65534;

std::string LockFilePath(const std::wstring& name)
{
    return std::string(PrinterAccessSynchronizer::LockFolder) + "/" +
           PrinterAccessSynchronizer::LockFileName(name);
}

bool Exists(const std::string& path)
{
    struct stat status {};
    return lstat(path.c_str(), &status) == 0;
}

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
void MakeFolder(const std::string& path, mode_t mode)
{
    EXPECT_EQ(mkdir(path.c_str(), 0), 0);
    EXPECT_EQ(chmod(path.c_str(), mode), 0);
}

std::set<std::string> Entries(const std::string& folder)
{
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// The error line of a refused lock folder or file.
std::wstring RefusalLine(int error, const std::string& path, const std::wstring& why)
{
    return L"PrinterAccessSynchronizer(): Win32Error: " +
           Win32Error(static_cast<std::uint32_t>(error), L"").Message() + L": " +
           std::wstring(path.begin(), path.end()) + L" " + why;
}

// Acquire must raise the refusal, with its error line and nothing else.
void ExpectRefused(PrinterLocks& locks, const std::wstring& name, int error,
                   const std::string& path, const std::wstring& why)
{
    RecordingLogger log;
    try {
        locks.Acquire(name, 0);
        ADD_FAILURE() << "the lock was taken";
    } catch (const Win32Error& refused) {
        EXPECT_EQ(refused.errorCode, static_cast<std::uint32_t>(error));
        EXPECT_EQ(refused.Source(), L"PrinterAccessSynchronizer()");
    }
    EXPECT_EQ(log.Errors(), std::vector<std::wstring>{RefusalLine(error, path, why)});
}

TEST(PrinterAccessSynchronizerPosix, QueueNameWithABackslashIsAnOrdinaryLock)
{
    const std::wstring name = UniqueQueueName(L"\\\\server\\queue");
    PrinterAccessSynchronizer held(QueueNamed(name), 0);
    EXPECT_THROW(PrinterAccessSynchronizer(QueueNamed(name), 50), quor::lcl::PrinterBuzyException);
}

TEST(PrinterAccessSynchronizerPosix, KilledHolderLeavesThePrinterToTheNextCallerAtOnce)
{
    const std::wstring name = UniqueQueueName(L"killed");
    HolderProcess holder(name, 60000);
    ASSERT_EQ(holder.ReadLine(), "locked");
    EXPECT_THROW(PrinterAccessSynchronizer(QueueNamed(name), 50), quor::lcl::PrinterBuzyException);
    holder.Kill();
    holder.Wait();
    // Nobody waited: the turn word still names the dead holder's thread.
    const auto start = Clock::now();
    PrinterAccessSynchronizer lock(QueueNamed(name), 1000);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
}

TEST(PrinterAccessSynchronizerPosix, PathLikeNamesGiveLockFilesInsideTheFolderOnly)
{
    const std::wstring unique = UniqueQueueName(L"path");
    const std::wstring names[] = {L"../" + unique, L"a/" + unique, L".", L"..", L""};
    for (const std::wstring& name : names) {
        const std::string path = LockFilePath(name);
        SCOPED_TRACE(path);
        {
            PrinterAccessSynchronizer lock(QueueNamed(name), 2000);
            struct stat status {};
            ASSERT_EQ(lstat(path.c_str(), &status), 0);
            EXPECT_TRUE(S_ISREG(status.st_mode));
            // Other users must be able to open and lock it as well.
            EXPECT_EQ(status.st_mode & 0777, 0666u);
        }
    }
    const std::string folder = PrinterAccessSynchronizer::LockFolder;
    const std::string narrow(unique.begin(), unique.end());
    EXPECT_FALSE(Exists("/tmp/" + narrow));
    EXPECT_FALSE(Exists(folder + "/a"));
    struct stat status {};
    ASSERT_EQ(stat(folder.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 01777, 01777u);
}

struct FolderCase {
    const char* what;
    bool needsRoot;
    // Prepares the lock folder `locks` inside the scratch folder; returns the folder whose
    // content must stay as it is.
    std::string (*prepare)(const ScratchFolder& scratch, const std::string& locks);
    int error;
    std::wstring why;
};

TEST(PrinterAccessSynchronizerPosix, FolderThatOthersCouldSwapIsRefusedAndNothingIsCreated)
{
    const FolderCase cases[] = {
        {"owned by another user", true,
         [](const ScratchFolder&, const std::string& locks) {
             MakeFolder(locks, 01777);
             EXPECT_EQ(chown(locks.c_str(), Nobody, Nobody), 0);
             return locks;
         },
         EPERM, L"belongs to user 65534, neither root nor this user (0)"},
        {"writable by all without the sticky bit", false,
         [](const ScratchFolder&, const std::string& locks) {
             MakeFolder(locks, 0777);
             return locks;
         },
         EPERM, L"is writable by others without the sticky bit"},
        {"writable by its group without the sticky bit", false,
         [](const ScratchFolder&, const std::string& locks) {
             MakeFolder(locks, 0770);
             return locks;
         },
         EPERM, L"is writable by others without the sticky bit"},
        {"a symbolic link to a good folder", false,
         [](const ScratchFolder& scratch, const std::string& locks) {
             const std::string real = scratch.Path("real");
             MakeFolder(real, 01777);
             EXPECT_EQ(symlink(real.c_str(), locks.c_str()), 0);
             return real;
         },
         ENOTDIR, L"is not a folder (a symbolic link is not followed)"},
        {"a regular file", false,
         [](const ScratchFolder& scratch, const std::string& locks) {
             close(open(locks.c_str(), O_CREAT | O_WRONLY, 0644));
             return scratch.path;
         },
         ENOTDIR, L"is not a folder (a symbolic link is not followed)"},
    };
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && geteuid() != 0) {
            continue; // only root can give a folder to another user
        }
        ScratchFolder scratch;
        const std::string locks = scratch.Path("locks");
        const std::string untouched = c.prepare(scratch, locks);
        const std::set<std::string> before = Entries(untouched);
        PrinterLocks table(locks);
        ExpectRefused(table, UniqueQueueName(L"folder"), c.error, locks, c.why);
        EXPECT_EQ(Entries(untouched), before);
    }
}

TEST(PrinterAccessSynchronizerPosix, FolderOfRootOrTheCallerIsUsed)
{
    using Prepare = void (*)(const std::string& locks);
    const std::pair<const char*, Prepare> cases[] = {
        {"missing, so made for everybody", [](const std::string&) {}},
        {"the caller's own, closed to others",
         [](const std::string& locks) { MakeFolder(locks, 0700); }},
        {"writable by all with the sticky bit",
         [](const std::string& locks) { MakeFolder(locks, 01777); }},
    };
    for (const auto& [what, prepare] : cases) {
        SCOPED_TRACE(what);
        ScratchFolder scratch;
        const std::string locks = scratch.Path("locks");
        prepare(locks);
        PrinterLocks table(locks);
        EXPECT_TRUE(table.Acquire(UniqueQueueName(L"good folder"), 0));
    }
    ScratchFolder scratch;
    PrinterLocks table(scratch.Path("locks"));
    ASSERT_TRUE(table.Acquire(L"made", 0));
    struct stat status {};
    ASSERT_EQ(stat(scratch.Path("locks").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 01777u);
}

struct PlantCase {
    const char* what;
    // Plants something under the lock file's or the turn file's name.
    void (*plant)(const std::string& lockPath, const std::string& turnPath);
    bool inTurnFile;
    int error;
    std::wstring why;
};

void WriteFile(const std::string& path, const std::string& content)
{
    const int file = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0666);
    EXPECT_EQ(write(file, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    close(file);
}

TEST(PrinterAccessSynchronizerPosix, PlantedFilesAreRefusedAndNothingIsCreated)
{
    const std::wstring link = L"is a symbolic link, which is not followed";
    const std::wstring notTurnFile = L"is not a turn file of this library";
    const PlantCase cases[] = {
        {"lock file: a symbolic link",
         [](const std::string& lock, const std::string&) {
             EXPECT_EQ(symlink((lock + ".target").c_str(), lock.c_str()), 0);
         },
         false, ELOOP, link},
        {"lock file: a FIFO",
         [](const std::string& lock, const std::string&) { mkfifo(lock.c_str(), 0666); }, false,
         EINVAL, L"is not a regular file"},
        {"turn file: a symbolic link",
         [](const std::string&, const std::string& turn) {
             EXPECT_EQ(symlink((turn + ".target").c_str(), turn.c_str()), 0);
         },
         true, ELOOP, link},
        {"turn file: a folder",
         [](const std::string&, const std::string& turn) { mkdir(turn.c_str(), 0777); }, true,
         EISDIR, L"cannot be opened"},
        {"turn file: too short",
         [](const std::string&, const std::string& turn) { WriteFile(turn, "QTP7"); }, true, EINVAL,
         notTurnFile},
        {"turn file: another kind of file",
         [](const std::string&, const std::string& turn) {
             WriteFile(turn, std::string(PrinterTurnWord::FileSize, 'x'));
         },
         true, EINVAL, notTurnFile},
    };
    for (const PlantCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder scratch;
        const std::string locks = scratch.Path("locks");
        PrinterLocks table(locks);
        ASSERT_TRUE(table.Acquire(L"makes the folder", 0));
        const std::wstring name = UniqueQueueName(L"planted");
        const std::string lockPath = locks + "/" + PrinterAccessSynchronizer::LockFileName(name);
        const std::string turnPath = locks + "/" + PrinterAccessSynchronizer::TurnFileName(name);
        c.plant(lockPath, turnPath);
        const std::set<std::string> before = Entries(locks);
        ExpectRefused(table, name, c.error, c.inTurnFile ? turnPath : lockPath, c.why);
        EXPECT_EQ(Entries(locks), before);
    }
}

// Forks a child that asks for the lock twice: while the parent holds it, and after release()
// has given it back in the parent. ask(timeout) runs in the child and is true when it got the
// lock. The child's exit code: 0 as it should be, 1 it got the lock beside the parent, 2 not
// even after the parent, 3 the lock refused it.
int ChildAsksTwice(const std::function<bool(std::uint32_t)>& ask,
                   const std::function<void()>& release)
{
    int toParent[2];
    int toChild[2];
    if (pipe(toParent) != 0 || pipe(toChild) != 0) {
        return -1;
    }
    const pid_t child = fork();
    if (child == 0) {
        char signal = 0;
        int code = 0;
        try {
            code = ask(100) ? 1 : 0;
            if (write(toParent[1], "x", 1) != 1 || read(toChild[0], &signal, 1) != 1) {
                _exit(11);
            }
            code = code != 0 ? code : ask(5000) ? 0 : 2;
        } catch (const quor::common::Exception&) {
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

TEST(PrinterAccessSynchronizerPosix, AnotherUsersLockFilesCanBeUsed)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "only root can act as another user";
    }
    ScratchFolder scratch;
    const std::string locks = scratch.Path("locks");
    const std::wstring name = UniqueQueueName(L"other user");
    PrinterLocks table(locks);
    ASSERT_TRUE(table.Acquire(name, 0));
    // Read access is all a file lock needs.
    chmod((locks + "/" + PrinterAccessSynchronizer::LockFileName(name)).c_str(), 0644);
    HeldPrinterLock held = table.Acquire(name, 0);
    ASSERT_TRUE(held);
    std::optional<PrinterLocks> own;
    const auto ask = [&](std::uint32_t timeout) {
        if (!own) {
            if (setgid(Nobody) != 0 || setuid(Nobody) != 0) {
                _exit(10);
            }
            own.emplace(locks);
        }
        return static_cast<bool>(own->Acquire(name, timeout));
    };
    EXPECT_EQ(ChildAsksTwice(ask, [&] { held = HeldPrinterLock(); }), 0);
}

TEST(PrinterAccessSynchronizerPosix, AForkedChildTakesTurnsWithItsParent)
{
    const quor::lcl::DeviceInfo printer = QueueNamed(UniqueQueueName(L"fork"));
    std::optional<PrinterAccessSynchronizer> held;
    held.emplace(printer, 0);
    const auto ask = [&](std::uint32_t timeout) {
        try {
            PrinterAccessSynchronizer lock(printer, timeout);
            return true;
        } catch (const quor::lcl::PrinterBuzyException&) {
            return false;
        }
    };
    EXPECT_EQ(ChildAsksTwice(ask, [&] { held.reset(); }), 0);
}

// A lock table on a folder of the test's own, with one queue name whose files exist.
struct ScratchLock {
    explicit ScratchLock(const std::wstring& tag)
        : table(scratch.Path("locks")), name(UniqueQueueName(tag)),
          turnPath(scratch.Path("locks/" + PrinterAccessSynchronizer::TurnFileName(name)))
    {
        EXPECT_TRUE(table.Acquire(name, 0));
    }

    ScratchFolder scratch;
    PrinterLocks table;
    const std::wstring name;
    const std::string turnPath;
};

std::uint32_t ThreadNumber() { return static_cast<std::uint32_t>(gettid()); }

void LeaveOwner(const std::string& turnPath, std::uint32_t owner)
{
    const int file = open(turnPath.c_str(), O_WRONLY);
    EXPECT_EQ(pwrite(file, &owner, sizeof owner, PrinterTurnWord::WordOffset),
              static_cast<ssize_t>(sizeof owner));
    close(file);
}

// A thread that holds nothing and waits until it is let go.
class IdleThread {
public:
    IdleThread()
        : thread([this] {
              std::unique_lock<std::mutex> guard(mutex);
              number = ThreadNumber();
              changed.notify_all();
              changed.wait(guard, [this] { return done; });
          })
    {
        std::unique_lock<std::mutex> guard(mutex);
        changed.wait(guard, [this] { return number != 0; });
    }
    ~IdleThread()
    {
        {
            const std::lock_guard<std::mutex> guard(mutex);
            done = true;
        }
        changed.notify_all();
        thread.join();
    }

    std::uint32_t Number()
    {
        const std::lock_guard<std::mutex> guard(mutex);
        return number;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::uint32_t number = 0;
    bool done = false;
    std::thread thread;
};

TEST(PrinterAccessSynchronizerPosix, ATurnWordNamingAnOwnerThatIsNotThereIsTakenOver)
{
    std::uint32_t ended = 0;
    std::thread([&] { ended = ThreadNumber(); }).join();
    IdleThread idle;
    struct Case {
        const char* what;
        std::uint32_t owner;
        std::uint32_t timeout;
        bool waitsItsTimeOut;
    };
    const Case cases[] = {
        {"a thread that has ended", ended, 2000, false},
        {"this thread", ThreadNumber(), 2000, false},
        {"a live thread that holds nothing (a dead owner's number given again)", idle.Number(), 300,
         true},
    };
    ScratchLock lock(L"stale word");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LeaveOwner(lock.turnPath, c.owner);
        const auto start = Clock::now();
        EXPECT_TRUE(lock.table.Acquire(lock.name, c.timeout));
        const auto waited = Clock::now() - start;
        if (c.waitsItsTimeOut) {
            EXPECT_GE(waited, std::chrono::milliseconds(c.timeout - 10));
        } else {
            EXPECT_LT(waited, std::chrono::milliseconds(200));
        }
        // Cleared for whoever comes next.
        EXPECT_TRUE(lock.table.Acquire(lock.name, 0));
    }
}

TEST(PrinterAccessSynchronizerPosix, ATruncatedTurnFileCostsTheOrderNeverTheProcess)
{
    ScratchLock lock(L"truncated");
    ASSERT_EQ(truncate(lock.turnPath.c_str(), 0), 0);
    RecordingLogger log;
    EXPECT_TRUE(lock.table.Acquire(lock.name, 1000));
    EXPECT_EQ(log.Warnings(),
              std::vector<std::wstring>{L"PrinterAccessSynchronizer(): FUTEX_TRYLOCK_PI on " +
                                        std::wstring(lock.turnPath.begin(), lock.turnPath.end()) +
                                        L" failed: Bad address; the file lock alone decides"});
    EXPECT_TRUE(log.Errors().empty());
}

int OpenDescriptors() { return static_cast<int>(Entries("/proc/self/fd").size()); }

TEST(PrinterAccessSynchronizerPosix, TakingALockAgainOpensAndAllocatesNothing)
{
    const quor::lcl::DeviceInfo printer = QueueNamed(UniqueQueueName(L"steady"));
    {
        PrinterAccessSynchronizer first(printer, 0);
    }
    const int descriptors = OpenDescriptors();
    {
        tp7xx::test::AllocationCount allocations;
        for (int i = 0; i < 100; ++i) {
            PrinterAccessSynchronizer lock(printer, 1000);
        }
        EXPECT_EQ(allocations.Value(), 0);
    }
    // Time-outs leave nothing open either.
    PrinterAccessSynchronizer held(printer, 0);
    for (int i = 0; i < 5; ++i) {
        EXPECT_THROW(PrinterAccessSynchronizer(printer, 0), quor::lcl::PrinterBuzyException);
    }
    EXPECT_EQ(OpenDescriptors(), descriptors);
}

} // namespace
