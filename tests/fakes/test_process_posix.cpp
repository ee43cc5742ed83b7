#include "fakes/test_process.h"

#include "lcl/lock/printer_lock_folder.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tp7xx::test {
namespace {

struct MadeFolder {
    std::string path;
    pid_t maker = 0;
};

// Never destroyed: read at exit.
MadeFolder& Made()
{
    static MadeFolder* const made = new MadeFolder;
    return *made;
}

// Only by the process that made it, never by a forked child that exits first.
void RemoveMadeFolder()
{
    if (getpid() == Made().maker) {
        std::error_code ignored;
        std::filesystem::remove_all(Made().path, ignored);
    }
}

bool IsSet(const char* variable)
{
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

} // namespace

void SetUpTestProcess()
{
    std::string folder =
        std::string(IsSet("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/tp7xx-test-XXXXXX";
    if (mkdtemp(folder.data()) == nullptr) {
        return; // the machine's, as before
    }
    chmod(folder.c_str(), 01777);
    Made() = {folder, getpid()};
    std::atexit(RemoveMadeFolder);
    setenv("TMPDIR", folder.c_str(), 1);
    // Made by the library on the first lock, as it makes a folder for everybody.
    setenv(quor::lcl::PrinterLockFolder::TestFolderVariable, (folder + "/locks").c_str(), 1);
}

} // namespace tp7xx::test
