#include "route/device_access.h"

#include "common/quoted_input.h"
#include "common/unicode.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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
    // The entry's strings lie in this buffer, so the name is copied into the result before it
    // goes. An entry that needs more than 4096 bytes fails the call and falls back to the number.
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
    // The mask drops the file type bits: a character device with mode 020660 prints as "0660".
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// What the path names when that is no printer's device, as the transport refuses it: whatever is
// not a character device, and the kernel's memory devices (major 1), which take every command and
// answer nothing or anything. Null for a character device that may be one (a pseudo-terminal
// stands in for the printer's node in tests).
const wchar_t* NotAPrinterDevice(const struct stat& status)
{
    if (S_ISCHR(status.st_mode)) {
        return major(status.st_rdev) == 1
                   ? L"one of the kernel's memory devices (null, zero, random, ...)"
                   : nullptr;
    }
    if (S_ISREG(status.st_mode)) {
        return L"a regular file";
    }
    if (S_ISDIR(status.st_mode)) {
        return L"a folder";
    }
    if (S_ISFIFO(status.st_mode)) {
        return L"a FIFO";
    }
    if (S_ISSOCK(status.st_mode)) {
        return L"a socket";
    }
    return S_ISBLK(status.st_mode) ? L"a block device" : L"no character device";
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
    if (const wchar_t* kind = NotAPrinterDevice(status)) {
        return DeviceProblem{Cause::Refused, L"cannot connect: the device " +
                                                 common::QuotedInput(path) + L" is " + kind +
                                                 L", not a printer's device (/dev/usb/lpN)"};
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
