#include "route/device_access.h"

#include "common/quoted_input.h"
#include "common/unicode.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace quor::native {
namespace {

std::wstring Widen(const std::string& text) { return common::Utf8ToWide(text.data(), text.size()); }

// The group's name, or its number when the system has no name for it.
std::string GroupName(gid_t group)
{
    std::vector<char> buffer(4096);
    struct group entry {};
    struct group* found = nullptr;
    if (getgrgid_r(group, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        return found->gr_name;
    }
    return std::to_string(group);
}

std::string Mode(mode_t mode)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

} // namespace

std::optional<DeviceProblem> ExplainUnopenedDevice(const std::wstring& path)
{
    const std::string narrow = common::WideToUtf8(path);
    struct stat status {};
    if (stat(narrow.c_str(), &status) != 0) {
        if (errno == ENOENT) {
            return DeviceProblem{Cause::DeviceMissing,
                                 L"cannot connect: the device " + common::QuotedInput(path) +
                                     L" does not exist (the printer is unplugged or switched "
                                     L"off)"};
        }
        return std::nullopt;
    }
    // The effective user's rights, as open() checks them.
    if (faccessat(AT_FDCWD, narrow.c_str(), R_OK | W_OK, AT_EACCESS) == 0 || errno != EACCES) {
        return std::nullopt;
    }
    return DeviceProblem{
        Cause::AccessDenied,
        L"permission denied: this user may not open the device " + common::QuotedInput(path) +
            L" for reading and writing (it belongs to the group '" +
            Widen(GroupName(status.st_gid)) + L"', mode " + Widen(Mode(status.st_mode)) + L")"};
}

} // namespace quor::native
