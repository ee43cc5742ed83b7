/*
 * Reads the descriptor limits with getrlimit and counts what is open from /proc/self/fd, or by
 * probing numbers when that folder cannot be opened. Raising the limit and wording the error both
 * go through CurrentDescriptorUse, so they report values read at that moment; nothing is cached
 * between calls.
 */
#include "common/descriptor_limit.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <dirent.h>
#include <sys/resource.h>

namespace quor::common {
namespace {

// Without a descriptor to read the folder with (the limit is reached), each possible number is
// asked whether it is open; that needs none.
std::uint64_t ProbedDescriptors(std::uint64_t limit)
{
    std::uint64_t count = 0;
    // Stops at 1048576 (1u << 20) even when the limit is UINT64_MAX, so descriptors from that
    // number up go uncounted; a limit of 0 gives 0.
    for (int fd = 0; static_cast<std::uint64_t>(fd) < std::min<std::uint64_t>(limit, 1u << 20);
         ++fd) {
        if (fcntl(fd, F_GETFD) != -1) {
            ++count;
        }
    }
    return count;
}

std::uint64_t OpenDescriptors(std::uint64_t limit)
{
    DIR* folder = opendir("/proc/self/fd");
    if (folder == nullptr) {
        return ProbedDescriptors(limit);
    }
    std::uint64_t count = 0;
    while (const dirent* entry = readdir(folder)) {
        // Skips "." and ".."; the entries for descriptors are plain numbers.
        if (entry->d_name[0] != '.') {
            ++count;
        }
    }
    closedir(folder);
    // The folder's own descriptor was counted.
    return count > 0 ? count - 1 : 0;
}

std::uint64_t LimitValue(rlim_t value)
{
    return value == RLIM_INFINITY ? UINT64_MAX : static_cast<std::uint64_t>(value);
}

} // namespace

DescriptorUse CurrentDescriptorUse()
{
    DescriptorUse use;
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        use.softLimit = LimitValue(limit.rlim_cur);
        use.hardLimit = LimitValue(limit.rlim_max);
    }
    // After a failed getrlimit softLimit is still 0: the folder can still be counted, but probing
    // would find nothing.
    use.open = OpenDescriptors(use.softLimit);
    return use;
}

std::uint64_t RaiseDescriptorLimit(DescriptorUse& after)
{
    rlimit limit{};
    std::uint64_t before = 0;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        before = LimitValue(limit.rlim_cur);
        if (limit.rlim_cur != limit.rlim_max) {
            limit.rlim_cur = limit.rlim_max;
            // The result is not tested here; the fresh read below shows in `after` whether the new
            // limit took effect.
            setrlimit(RLIMIT_NOFILE, &limit);
        }
    }
    after = CurrentDescriptorUse();
    return before;
}

bool IsDescriptorLimitError(int error) { return error == EMFILE || error == ENFILE; }

std::wstring DescriptorLimitText(int error)
{
    const DescriptorUse use = CurrentDescriptorUse();
    // ENFILE concerns the whole system, so this process's own numbers would not explain it.
    if (error == ENFILE) {
        return std::wstring(DescriptorLimitWords) +
               L": the system's table of open files is full; close programs, or raise "
               L"fs.file-max (sysctl)";
    }
    return std::wstring(DescriptorLimitWords) + L": this process may keep " +
           std::to_wstring(use.softLimit) + L" descriptors open and has " +
           std::to_wstring(use.open) + L"; raise the limit (ulimit -n " +
           std::to_wstring(use.hardLimit) + L" in the shell, LimitNOFILE= for a systemd service)";
}

} // namespace quor::common
