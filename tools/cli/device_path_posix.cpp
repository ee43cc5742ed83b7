/*
 * Looks at the path with stat, which opens nothing, and lets character devices and paths that stat
 * cannot read pass; whatever else exists is refused with its kind named.
 */
#include "tools/cli/device_path.h"

#include "tools/cli/cli_errors.h"

#include <sys/stat.h>

namespace tp7xx::cli {
namespace {

const char* KindOf(mode_t mode)
{
    if (S_ISREG(mode)) {
        return "a regular file";
    }
    if (S_ISDIR(mode)) {
        return "a folder";
    }
    return "no character device";
}

} // namespace

void CheckDevicePath(const std::string& path)
{
    struct stat status {};
    // stat follows symbolic links, so a link to a character device passes too.
    if (stat(path.c_str(), &status) != 0 || S_ISCHR(status.st_mode)) {
        return;
    }
    throw UsageError("--device '" + path + "' is " + KindOf(status.st_mode) +
                     ", not a printer's device (/dev/usb/lpN)");
}

} // namespace tp7xx::cli
