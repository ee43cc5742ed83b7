#include "lcl/printer_access_synchronizer.h"

#include "common/win32_error.h"
#include "lcl/tp_exception.h"
#include "lock/holder_process.h"
#include "lock/lock_names.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using quor::lcl::PrinterAccessSynchronizer;
using tp7xx::test::HolderProcess;
using tp7xx::test::QueueNamed;
using tp7xx::test::UniqueQueueName;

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

TEST(PrinterAccessSynchronizerPosix, QueueNameWithABackslashIsAnOrdinaryLock)
{
    const std::wstring name = UniqueQueueName(L"\\\\server\\queue");
    PrinterAccessSynchronizer held(QueueNamed(name), 0);
    EXPECT_THROW(PrinterAccessSynchronizer(QueueNamed(name), 50), quor::lcl::PrinterBuzyException);
}

TEST(PrinterAccessSynchronizerPosix, KilledHolderLeavesTheLockFree)
{
    const std::wstring name = UniqueQueueName(L"killed");
    HolderProcess holder(name, 60000);
    ASSERT_EQ(holder.ReadLine(), "locked");
    EXPECT_THROW(PrinterAccessSynchronizer(QueueNamed(name), 50), quor::lcl::PrinterBuzyException);
    holder.Kill();
    holder.Wait();
    PrinterAccessSynchronizer lock(QueueNamed(name), 2000);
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
    unlink(LockFilePath(names[0]).c_str());
    unlink(LockFilePath(names[1]).c_str());
}

TEST(PrinterAccessSynchronizerPosix, PlantedSymbolicLinkIsNotFollowed)
{
    const std::wstring name = UniqueQueueName(L"planted link");
    {
        PrinterAccessSynchronizer makeFolder(QueueNamed(name), 0);
    }
    const std::string path = LockFilePath(name);
    unlink(path.c_str());
    const std::string target = path + ".target";
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
    try {
        PrinterAccessSynchronizer lock(QueueNamed(name), 0);
        ADD_FAILURE() << "the lock followed the link";
    } catch (const quor::common::Win32Error& error) {
        EXPECT_EQ(error.errorCode, static_cast<std::uint32_t>(ELOOP));
        EXPECT_EQ(error.Source(), L"PrinterAccessSynchronizer()");
    }
    EXPECT_FALSE(Exists(target));
    unlink(path.c_str());
}

} // namespace
