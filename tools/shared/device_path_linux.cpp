#include "tools/shared/device_path.h"

#include "tools/shared/cli_errors.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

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

// The kernel's memory devices (/dev/null, /dev/zero, /dev/full, /dev/random, /dev/urandom, ...)
// take every command and answer with nothing or with any bytes: /dev/zero's replies would read
// as an idle printer.
constexpr unsigned MemoryDevicesMajor = 1;

} // namespace

void CheckDevicePath(const std::string& path)
{
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        return;
    }
    if (S_ISCHR(status.st_mode) && major(status.st_rdev) == MemoryDevicesMajor) {
        throw UsageError("--device '" + path +
                         "' is one of the kernel's memory devices (null, zero, random, ...), "
                         "not a printer's device (/dev/usb/lpN)");
    }
    if (S_ISCHR(status.st_mode)) {
        return;
    }
    throw UsageError("--device '" + path + "' is " + KindOf(status.st_mode) +
                     ", not a printer's device (/dev/usb/lpN)");
}

} // namespace tp7xx::cli
