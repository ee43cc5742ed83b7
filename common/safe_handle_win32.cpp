/*
 * Folds both Win32 spellings of no handle, null and INVALID_HANDLE_VALUE, into one, so that a
 * single comparison tells whether anything is held.
 */
#include "common/safe_handle.h"

#include <windows.h>

namespace quor::common {

OsHandle SafeHandle::Invalid() { return INVALID_HANDLE_VALUE; }

SafeHandle::SafeHandle(OsHandle handle)
    : handle(handle != nullptr && handle != INVALID_HANDLE_VALUE ? handle : Invalid())
{
}

bool SafeHandle::IsOpen() const { return handle != INVALID_HANDLE_VALUE; }

bool SafeHandle::Close()
{
    if (!IsOpen()) {
        // Nothing to close counts as success.
        return true;
    }
    return CloseHandle(Release()) != FALSE;
}

} // namespace quor::common
