/*
 * Opens a queue by name and closes it in the destructor, leaving the caller to read the reason for
 * a failed open.
 */
#include "lcl/discovery/print_queue_handle.h"

#include "common/log.h"
#include "common/win32_error.h"

#include <windows.h>
#include <winspool.h>

namespace quor::lcl {

PrintQueueHandle::~PrintQueueHandle()
{
    if (handle != nullptr && !ClosePrinter(handle)) {
        // Read before the text lookup or the logging can change the thread's last error.
        const std::uint32_t error = common::Win32Error::LastError();
        common::Log::LogWarning(closeWarning, common::Win32Error::GetWin32ErrorText(error).c_str());
    }
}

bool PrintQueueHandle::Open(const wchar_t* queueName)
{
    HANDLE opened = nullptr;
    if (OpenPrinterW(const_cast<wchar_t*>(queueName), &opened, nullptr) == FALSE) {
        return false;
    }
    handle = opened;
    return true;
}

} // namespace quor::lcl
