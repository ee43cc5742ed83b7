// The lock folder and its files on a machine with many users: which folders and files are
// trusted, and what a user who may not use printers can do to those who may. Tests that act as
// other users run as root (as ./run test does here) and become numbered users in forked
// children; they are skipped with the reason otherwise.
#include "lcl/lock/printer_access_synchronizer.h"

#include "common/unicode.h"
#include "common/win32_error.h"
#include "fakes/recording_logger.h"
#include "lcl/lock/printer_lock_folder.h"
#include "lcl/lock/printer_locks.h"
#include "lock/lock_names.h"
#include "lock/scratch_lock_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using quor::common::Win32Error;
using quor::lcl::HeldPrinterLock;
using quor::lcl::PrinterAccessSynchronizer;
using quor::lcl::PrinterLockFolder;
using quor::lcl::PrinterLocks;
using quor::lcl::PrinterLockTable;
using tp7xx::test::ChildAsksTwice;
using tp7xx::test::Entries;
using tp7xx::test::InChild;
using tp7xx::test::MakeFolder;
using tp7xx::test::RecordingLogger;
using tp7xx::test::ScratchFolder;
using tp7xx::test::TestUser;
using tp7xx::test::UniqueQueueName;

// The number that Linux systems customarily give to the user nobody. The expected messages contain
// it as a number.
constexpr uid_t Nobody = 65534;
// Numbered users and a group that no account of the machine needs to have: root can become
// them in a child without anything being added to the system.
constexpr gid_t PrinterGroup = 47100;
// The outsider has no group but its own. The two members differ in user and main group and share
// only the printer group, so a file made by one can reach the other through that group alone.
const TestUser Outsider{47101, 47101, {}};
const TestUser Member{47102, 47102, {PrinterGroup}};
const TestUser OtherMember{47103, 47103, {PrinterGroup}};

// The effective user counts, since it decides whether chown and a change of user are allowed.
bool IsRoot() { return geteuid() == 0; }

std::string Narrow(const std::wstring& text) { return quor::common::WideToUtf8(text); }

// What a refusal must say: the folder or file, what is wrong, how to mend it.
struct Refusal {
    int error;
    std::string subject; // "the lock file /tmp/...", as the message begins
    std::string problem;
    std::string fix;
};

// Turns a refusal into its text so that tests can compare it. error is written only when a
// Win32Error was raised, so callers set it beforehand; an exception of another type passes through
// and fails the test.
std::string MessageOf(PrinterLocks& locks, const std::wstring& name, std::uint32_t timeout,
                      int* error = nullptr)
{
    try {
        locks.Acquire(name, timeout);
    } catch (const Win32Error& refused) {
        if (error != nullptr) {
            *error = static_cast<int>(refused.errorCode);
        }
        return Narrow(refused.Message());
    }
    return "the lock was taken";
}

// Acquire must raise the refusal at once, with its error line and nothing else.
void ExpectRefused(PrinterLocks& locks, const std::wstring& name, const Refusal& expected)
{
    // Has to exist before the Acquire whose error line it collects.
    RecordingLogger log;
    int error = 0;
    const auto start = Clock::now();
    // Acquire may wait up to 5000 ms for a busy printer, yet the refusal has to come within 1 s. A
    // library that took a bad file for a busy lock would use up the time and be found out here.
    const std::string message = MessageOf(locks, name, 5000, &error);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(1)) << "it waited";
    EXPECT_EQ(error, expected.error);
    // rfind from position 0 tests for a beginning. The added space makes sure the path ends there,
    // so that a longer path with the same start does not match.
    EXPECT_EQ(message.rfind(expected.subject + " ", 0), 0u) << message;
    EXPECT_NE(message.find(expected.problem), std::string::npos) << message;
    EXPECT_NE(message.find(expected.fix), std::string::npos) << message;
    // The message has to be the lock folder's own explanation and not the general text for an
    // error number.
    EXPECT_EQ(message.find("Win32 error"), std::string::npos) << message;
    // Ends the check when the count is wrong, because the next line reads the first entry.
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(Narrow(log.Errors()[0]), "PrinterAccessSynchronizer(): Win32Error: " + message);
}

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

std::string RemoveFile(const std::string& path)
{
    // These helpers spell out the advice exactly as the library must give it, quotes included,
    // since the tests search the message for the whole text.
    return "as root: remove it (rm " + Quoted(path) + ")";
}

std::string RemakeFolder(const std::string& path)
{
    return "as root: make it anew (rm -rf " + Quoted(path) + " && install -d -m 1777 " +
           Quoted(path) + ")";
}

// One state of the lock folder that has to be refused. The advice is a function of the path
// because each case gets a scratch folder whose path is known only while the test runs.
struct FolderCase {
    const char* what;
    bool needsRoot;
    // Prepares the lock folder `locks` inside the scratch folder; returns the folder whose
    // content must stay as it is.
    std::string (*prepare)(const ScratchFolder& scratch, const std::string& locks);
    int error;
    std::string problem;
    std::string (*fix)(const std::string& locks);
};

TEST(PrinterLockFolder, FolderThatOthersCouldSwapIsRefusedAndNothingIsCreated)
{
    const FolderCase cases[] = {
        {"owned by another user, not a folder for everybody", true,
         [](const ScratchFolder&, const std::string& locks) {
             EXPECT_TRUE(MakeFolder(locks, 01775));
             EXPECT_EQ(chown(locks.c_str(), Nobody, Nobody), 0);
             return locks;
         },
         EPERM, "belongs to user 65534", RemakeFolder},
        {"writable by all without the sticky bit", false,
         [](const ScratchFolder&, const std::string& locks) {
             EXPECT_TRUE(MakeFolder(locks, 0777));
             return locks;
         },
         EPERM, "is writable by others without the sticky bit",
         [](const std::string& locks) { return "as root: chmod +t " + Quoted(locks); }},
        {"writable by its group without the sticky bit", false,
         [](const ScratchFolder&, const std::string& locks) {
             EXPECT_TRUE(MakeFolder(locks, 02770));
             return locks;
         },
         EPERM, "is writable by others without the sticky bit",
         [](const std::string& locks) { return "as root: chmod +t " + Quoted(locks); }},
        {"writable by its group without the setgid bit", false,
         [](const ScratchFolder&, const std::string& locks) {
             EXPECT_TRUE(MakeFolder(locks, 01770));
             return locks;
         },
         EPERM, "is writable by its group without the setgid bit",
         [](const std::string& locks) { return "as root: chmod g+s " + Quoted(locks); }},
        {"a symbolic link to a good folder", false,
         [](const ScratchFolder& scratch, const std::string& locks) {
             const std::string real = scratch.Path("real");
             EXPECT_TRUE(MakeFolder(real, 01777));
             EXPECT_EQ(symlink(real.c_str(), locks.c_str()), 0);
             return real;
         },
         ENOTDIR, "is not a folder (a symbolic link is not followed)", RemakeFolder},
        {"a regular file", false,
         [](const ScratchFolder& scratch, const std::string& locks) {
             close(open(locks.c_str(), O_CREAT | O_WRONLY, 0644));
             return scratch.path;
         },
         ENOTDIR, "is not a folder (a symbolic link is not followed)", RemakeFolder},
    };
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && !IsRoot()) {
            continue; // only root can give a folder to another user
        }
        ScratchFolder scratch;
        const std::string locks = scratch.Path("locks");
        const std::string untouched = c.prepare(scratch, locks);
        const std::set<std::string> before = Entries(untouched);
        PrinterLocks table(locks);
        ExpectRefused(table, UniqueQueueName(L"folder"),
                      {c.error, "the lock folder " + locks, c.problem, c.fix(locks)});
        EXPECT_EQ(Entries(untouched), before);
    }
}

TEST(PrinterLockFolder, FolderOfRootOrTheCallerIsUsed)
{
    using Prepare = bool (*)(const std::string& locks);
    const std::pair<const char*, Prepare> cases[] = {
        {"missing, so made for everybody", [](const std::string&) { return true; }},
        {"the caller's own, closed to others",
         [](const std::string& locks) { return MakeFolder(locks, 0700); }},
        {"writable by all with the sticky bit",
         [](const std::string& locks) { return MakeFolder(locks, 01777); }},
        {"a group's, setgid and sticky",
         [](const std::string& locks) { return MakeFolder(locks, 03770); }},
        {"another user's folder for everybody, as the library makes it",
         [](const std::string& locks) {
             return IsRoot() && MakeFolder(locks, 01777) &&
                    chown(locks.c_str(), Nobody, Nobody) == 0;
         }},
    };
    for (const auto& [what, prepare] : cases) {
        SCOPED_TRACE(what);
        if (std::string(what).rfind("another user's", 0) == 0 && !IsRoot()) {
            continue; // only root can give a folder to another user
        }
        ScratchFolder scratch;
        const std::string locks = scratch.Path("locks");
        ASSERT_TRUE(prepare(locks));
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

TEST(PrinterLockFolder, TheMachineFolderIsUsedWhereverRootMadeOne)
{
    ScratchFolder scratch;
    const std::string machine = scratch.Path("run-locks");
    const std::string fallback = scratch.Path("tmp-locks");
    // Nothing stands at the machine's path yet, so the fallback is chosen.
    EXPECT_EQ(PrinterLockFolder::Choose(machine, fallback), fallback);
    // Whatever stands there: a wrong one is refused with its fix, not passed over.
    ASSERT_EQ(symlink(fallback.c_str(), machine.c_str()), 0);
    // The link points to a folder that this test never makes. Choose therefore has to go by the
    // entry itself and not by what it leads to.
    EXPECT_EQ(PrinterLockFolder::Choose(machine, fallback), machine);
    EXPECT_EQ(std::string(PrinterLockFolder::MachineFolder), "/run/tp7xx-locks");
}

struct PlantCase {
    const char* what;
    bool needsRoot;
    // Plants something under the table's name; elsewhere is a place outside the folder.
    void (*plant)(const std::string& tablePath, const std::string& elsewhere);
    int error;
    std::string problem;
};

void WriteFile(const std::string& path, const std::string& content, mode_t mode = 0666)
{
    const int file = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, mode);
    EXPECT_EQ(write(file, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    // The mode given to open is cut by the umask: 0666 under 022 would become 0644. Setting it
    // again gives the file exactly the mode the case asks for.
    EXPECT_EQ(fchmod(file, mode), 0);
    close(file);
}

// A table as the library makes it, wherever path says.
void WriteTable(const std::string& path, mode_t mode = 0666)
{
    WriteFile(path, PrinterLockTable::Header(), mode);
    EXPECT_EQ(truncate(path.c_str(), static_cast<off_t>(PrinterLockTable::FileSize)), 0);
}

// The table of a printer's lock in the folder.
std::string TableOf(const std::string& locks, const std::wstring& name)
{
    return locks + "/" + PrinterLockTable::FileName(PrinterLockTable::PlaceOf(name).table);
}

TEST(PrinterLockFolder, PlantedFilesAreRefusedAtOnceAndNothingIsCreated)
{
    const std::string size = std::to_string(PrinterLockTable::FileSize);
    const PlantCase cases[] = {
        {"a symbolic link", false,
         [](const std::string& table, const std::string&) {
             EXPECT_EQ(symlink((table + ".target").c_str(), table.c_str()), 0);
         },
         ELOOP, "is a symbolic link, which is never followed"},
        {"a FIFO", false,
         [](const std::string& table, const std::string&) {
             EXPECT_EQ(mkfifo(table.c_str(), 0666), 0);
         },
         EINVAL, "is a FIFO, not a regular file"},
        {"a folder", false,
         [](const std::string& table, const std::string&) {
             EXPECT_EQ(mkdir(table.c_str(), 0777), 0);
         },
         EISDIR, "is a folder, not a regular file"},
        {"a hard link to a valid table elsewhere", false,
         [](const std::string& table, const std::string& elsewhere) {
             WriteTable(elsewhere);
             EXPECT_EQ(link(elsewhere.c_str(), table.c_str()), 0);
         },
         EMLINK, "has 2 names (hard links)"},
        {"too short", false,
         [](const std::string& table, const std::string&) { WriteFile(table, "QTP7"); }, EINVAL,
         "is 4 bytes long, not " + size},
        {"another kind of file", false,
         [](const std::string& table, const std::string&) {
             WriteFile(table, std::string(PrinterLockTable::FileSize, 'x'));
         },
         EINVAL, "is not a lock table of this library"},
        {"another user's, mode 0600", true,
         [](const std::string& table, const std::string&) {
             WriteTable(table, 0600);
             EXPECT_EQ(chown(table.c_str(), Outsider.uid, Outsider.gid), 0);
         },
         EPERM,
         "belongs to user 47101, neither root nor this user (0), and has mode 0600 where the "
         "library makes it 0666"},
        {"of a group that is neither the folder's nor the caller's", true,
         [](const std::string& table, const std::string&) {
             WriteTable(table, 0644);
             EXPECT_EQ(chown(table.c_str(), 0, PrinterGroup), 0);
         },
         EPERM, "belongs to group 47100, neither the folder's group nor one of this user's"},
    };
    for (const PlantCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && !IsRoot()) {
            continue; // only root can give a file to another user or group
        }
        ScratchFolder scratch;
        const std::string locks = scratch.Path("locks");
        ASSERT_TRUE(MakeFolder(locks, 01777));
        const std::wstring name = UniqueQueueName(L"planted");
        const std::string table = TableOf(locks, name);
        c.plant(table, scratch.Path("elsewhere"));
        const std::set<std::string> before = Entries(locks);
        PrinterLocks locking(locks);
        ExpectRefused(locking, name,
                      {c.error, "the lock table " + table, c.problem, RemoveFile(table)});
        EXPECT_EQ(Entries(locks), before);
    }
}

// Without the package: whoever locks a printer first makes the folder and the table, with any
// umask, and every other user and root use them as they are.
TEST(PrinterLockFolder, OneUsersOrdinaryUseNeverRefusesAnother)
{
    if (!IsRoot()) {
        GTEST_SKIP() << "only root can act as other users";
    }
    for (const bool rootMadeTheFolder : {true, false}) {
        SCOPED_TRACE(rootMadeTheFolder ? "the folder made by root" : "the folder made by the user");
        ScratchFolder scratch;
        const std::string locks = scratch.Path("locks");
        if (rootMadeTheFolder) {
            ASSERT_TRUE(MakeFolder(locks, 01777));
        } else {
            ASSERT_EQ(chmod(scratch.path.c_str(), 0777), 0); // lets the user make it
        }
        const std::wstring name = UniqueQueueName(L"ordinary use");
        ASSERT_EQ(InChild(
                      [&] {
                          umask(077);
                          PrinterLocks own(locks);
                          return own.Acquire(name, 0) ? 0 : 1;
                      },
                      &Outsider),
                  0);
        struct stat status {};
        ASSERT_EQ(stat(TableOf(locks, name).c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, Outsider.uid);
        EXPECT_EQ(status.st_mode & 07777, 0666u);
        ASSERT_EQ(stat(locks.c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, rootMadeTheFolder ? 0u : Outsider.uid);
        EXPECT_EQ(status.st_mode & 07777, 01777u);

        // Root takes the printer in the user's table, another user waits for it and gets it.
        PrinterLocks table(locks);
        HeldPrinterLock held = table.Acquire(name, 0);
        ASSERT_TRUE(held);
        std::optional<PrinterLocks> own;
        const auto ask = [&](std::uint32_t timeout) {
            if (!own) {
                own.emplace(locks);
            }
            return static_cast<bool>(own->Acquire(name, timeout));
        };
        EXPECT_EQ(ChildAsksTwice(
                      ask, [&] { held = HeldPrinterLock(); }, &Member),
                  0);
    }
}

// A folder as the package makes it under /run: root's and the printer group's, setgid and
// sticky, closed to everybody else.
struct GroupFolder {
    GroupFolder() : locks(scratch.Path("locks"))
    {
        // The mode is set before the folder is given to the group. Giving it away needs root, so
        // the tests using this type skip or avoid it otherwise.
        EXPECT_TRUE(MakeFolder(locks, 03770));
        EXPECT_EQ(chown(locks.c_str(), 0, PrinterGroup), 0);
    }
    std::string PathOf(const std::string& file) const { return locks + "/" + file; }

    // Declared before locks, whose path is taken from it; members are initialised in the order of
    // declaration.
    ScratchFolder scratch;
    const std::string locks;
};

// In a child as user: 0 when the lock was refused at once with a message that names path and
// says fix, 1 when the lock was taken, 2 when it waited, 3 when the message was another.
int RefusedAtOnceAs(const TestUser& user, const std::string& locks, const std::wstring& name,
                    const std::string& path, const std::string& fix)
{
    return InChild(
        [&] {
            // Made in the child, so that the folder and files are opened with the rights of that
            // user.
            PrinterLocks own(locks);
            const auto start = Clock::now();
            const std::string message = MessageOf(own, name, 5000);
            // Compares with the fixed text that MessageOf returns when nothing was raised. This is
            // asked first, since a lock that was taken may also have been quick.
            if (message == "the lock was taken") {
                return 1;
            }
            if (Clock::now() - start > std::chrono::seconds(1)) {
                return 2;
            }
            return message.find(path) != std::string::npos && message.find(fix) != std::string::npos
                       ? 0
                       : 3;
        },
        &user);
}

TEST(PrinterLockFolder, AUserOutsideThePrinterGroupCanNeitherPlantNorHoldNorDeny)
{
    if (!IsRoot()) {
        GTEST_SKIP() << "only root can act as other users";
    }
    GroupFolder folder;
    const std::wstring name = UniqueQueueName(L"group");
    const std::string tablePath = TableOf(folder.locks, name);
    PrinterLocks table(folder.locks);
    HeldPrinterLock held = table.Acquire(name, 0);
    ASSERT_TRUE(held);
    struct stat status {};
    ASSERT_EQ(stat(tablePath.c_str(), &status), 0);
    EXPECT_EQ(status.st_gid, PrinterGroup);
    EXPECT_EQ(status.st_mode & 07777, 0660u);

    // The outsider can neither reach the table (to lock or hold a printer) nor put a file there.
    EXPECT_EQ(InChild(
                  [&] {
                      if (open(tablePath.c_str(), O_RDONLY) >= 0 || errno != EACCES) {
                          return 1;
                      }
                      const std::string planted = folder.PathOf("QUOR.Tp7xxSync.planted");
                      if (open(planted.c_str(), O_CREAT | O_RDWR, 0600) >= 0 || errno != EACCES) {
                          return 2;
                      }
                      return 0;
                  },
                  &Outsider),
              0);
    // Its own calls are refused at once, saying how it may be let in.
    EXPECT_EQ(RefusedAtOnceAs(Outsider, folder.locks, name, "the lock folder " + folder.locks,
                              "usermod -aG 47100 47101"),
              0);

    // A member is kept out while root holds the printer and gets it after.
    std::optional<PrinterLocks> own;
    const auto ask = [&](std::uint32_t timeout) {
        if (!own) {
            own.emplace(folder.locks);
        }
        return static_cast<bool>(own->Acquire(name, timeout));
    };
    EXPECT_EQ(ChildAsksTwice(
                  ask, [&] { held = HeldPrinterLock(); }, &Member),
              0);

    // The table a member makes serves root and the other members as well.
    GroupFolder membersFolder;
    const std::wstring membersPrinter = UniqueQueueName(L"member's");
    EXPECT_EQ(InChild(
                  [&] {
                      PrinterLocks locks(membersFolder.locks);
                      return locks.Acquire(membersPrinter, 0) ? 0 : 1;
                  },
                  &Member),
              0);
    ASSERT_EQ(stat(TableOf(membersFolder.locks, membersPrinter).c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, Member.uid);
    EXPECT_EQ(status.st_gid, PrinterGroup);
    EXPECT_EQ(status.st_mode & 07777, 0660u);
    PrinterLocks rootsTable(membersFolder.locks);
    held = rootsTable.Acquire(membersPrinter, 0);
    EXPECT_TRUE(held);
    std::optional<PrinterLocks> other;
    const auto otherAsks = [&](std::uint32_t timeout) {
        if (!other) {
            other.emplace(membersFolder.locks);
        }
        return static_cast<bool>(other->Acquire(membersPrinter, timeout));
    };
    EXPECT_EQ(ChildAsksTwice(
                  otherAsks, [&] { held = HeldPrinterLock(); }, &OtherMember),
              0);
}

struct OutsidersPlant {
    const char* what;
    // Run as the outsider where it can write (a shared folder), or by root on its behalf (a
    // group folder: a file left from a time when it could): leaves path owned by the outsider
    // or pointing where it wants. elsewhere is a file of the outsider's outside the folder.
    void (*plant)(const std::string& path, const std::string& elsewhere);
};

const OutsidersPlant OutsidersPlants[] = {
    {"its own table, mode 0600",
     [](const std::string& path, const std::string&) { WriteTable(path, 0600); }},
    {"its own table, mode 0644",
     [](const std::string& path, const std::string&) { WriteTable(path, 0644); }},
    {"a symbolic link",
     [](const std::string& path, const std::string& elsewhere) {
         // For this plant nothing is made at elsewhere, so the link may lead nowhere. It has to be
         // refused all the same.
         EXPECT_EQ(symlink(elsewhere.c_str(), path.c_str()), 0);
     }},
    {"a hard link",
     [](const std::string& path, const std::string& elsewhere) {
         WriteTable(elsewhere);
         EXPECT_EQ(link(elsewhere.c_str(), path.c_str()), 0);
     }},
    {"a FIFO",
     [](const std::string& path, const std::string&) { EXPECT_EQ(mkfifo(path.c_str(), 0666), 0); }},
    {"a folder",
     [](const std::string& path, const std::string&) { EXPECT_EQ(mkdir(path.c_str(), 0777), 0); }},
};

// Root and a member of the printer group meet the plant: each call fails at once, naming the
// table and telling root to remove it, and nobody holds a printer meanwhile.
TEST(PrinterLockFolder, FilesPlantedByAnOutsiderAreRefusedAtOnceForRootAndMembers)
{
    if (!IsRoot()) {
        GTEST_SKIP() << "only root can act as other users";
    }
    for (const bool inGroupFolder : {true, false}) {
        for (const OutsidersPlant& plant : OutsidersPlants) {
            SCOPED_TRACE(std::string(inGroupFolder ? "group folder: " : "shared folder: ") +
                         plant.what);
            std::optional<GroupFolder> group;
            ScratchFolder shared;
            std::string locks = shared.Path("locks");
            if (inGroupFolder) {
                group.emplace();
                locks = group->locks;
            } else {
                ASSERT_TRUE(MakeFolder(locks, 01777));
            }
            const std::wstring name = UniqueQueueName(L"outsider's plant");
            const std::string planted = TableOf(locks, name);
            const std::string elsewhere = "/tmp/tp7xx-outsider-" + std::to_string(getpid());
            if (inGroupFolder) {
                plant.plant(planted, elsewhere);
                lchown(planted.c_str(), Outsider.uid, Outsider.gid);
                lchown(elsewhere.c_str(), Outsider.uid, Outsider.gid);
            } else {
                ASSERT_EQ(InChild(
                              [&] {
                                  plant.plant(planted, elsewhere);
                                  return ::testing::Test::HasFailure() ? 1 : 0;
                              },
                              &Outsider),
                          0);
            }
            PrinterLocks table(locks);
            const auto start = Clock::now();
            const std::string message = MessageOf(table, name, 5000);
            EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
            EXPECT_NE(message.find(planted), std::string::npos) << message;
            EXPECT_NE(message.find(RemoveFile(planted)), std::string::npos) << message;
            EXPECT_EQ(RefusedAtOnceAs(Member, locks, name, planted, RemoveFile(planted)), 0);
            unlink(elsewhere.c_str());
        }
    }
}

} // namespace
