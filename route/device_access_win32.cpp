#include "route/device_access.h"

#include "common/quoted_input.h"
#include "common/safe_handle.h"

#include <windows.h>

namespace quor::native {
namespace {

bool IsNamedPipe(const std::wstring& path)
{
    const std::wstring prefix = L"\\\\.\\pipe\\";
    // The length test comes first, so the comparison does not read past the path. It ignores case:
    // "\\.\PIPE\x" is a pipe too.
    return path.size() >= prefix.size() &&
           CompareStringOrdinal(path.c_str(), static_cast<int>(prefix.size()), prefix.c_str(),
                                static_cast<int>(prefix.size()), TRUE) == CSTR_EQUAL;
}

} // namespace

std::optional<DeviceProblem> ExplainUnopenedDevice(const std::wstring& path)
{
    if (IsNamedPipe(path)) {
        return std::nullopt;
    }
    // As the transport opens it for writing; closed at once, nothing is written.
    const HANDLE opened =
        CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    const DWORD error = GetLastError();
    const common::SafeHandle probe(opened);
    if (probe.IsOpen()) {
        return std::nullopt;
    }
    switch (error) {
    case ERROR_ACCESS_DENIED:
        return DeviceProblem{Cause::AccessDenied,
                             L"access denied: this account lacks the right to open the device " +
                                 common::QuotedInput(path) + L" for reading and writing"};
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return DeviceProblem{Cause::DeviceMissing,
                             L"cannot connect: the device " + common::QuotedInput(path) +
                                 L" does not exist (the printer is unplugged or switched off)"};
    default:
        return std::nullopt;
    }
}

} // namespace quor::native
