#include "common/descriptor_limit.h"

#include <winsock2.h>
#include <windows.h>

namespace quor::common {
namespace {

std::uint64_t OpenHandles()
{
    DWORD count = 0;
    return GetProcessHandleCount(GetCurrentProcess(), &count) ? count : 0;
}

} // namespace

// Windows sets no per-process limit on handles or sockets that a program could raise; what runs
// out is the system's memory for them.
DescriptorUse CurrentDescriptorUse()
{
    DescriptorUse use;
    use.open = OpenHandles();
    return use;
}

std::uint64_t RaiseDescriptorLimit(DescriptorUse& after)
{
    after = CurrentDescriptorUse();
    return 0;
}

bool IsDescriptorLimitError(int error)
{
    return error == WSAEMFILE || error == WSAENOBUFS || error == ERROR_TOO_MANY_OPEN_FILES ||
           error == ERROR_NO_SYSTEM_RESOURCES;
}

std::wstring DescriptorLimitText(int error)
{
    return std::wstring(DescriptorLimitWords) + L": the system gave no more socket or handle (" +
           std::to_wstring(OpenHandles()) +
           L" handles open in this process); close connections or programs that hold many, or "
           L"give the machine more memory";
}

} // namespace quor::common
