/*
 * Counts both INVALID_HANDLE_VALUE and null as closed, and resets the member before calling
 * CloseHandle, so a second Close never passes on the same handle.
 */
#include "common/usb_device_handle.h"

#include <windows.h>

namespace quor::common {

UsbDeviceHandle::UsbDeviceHandle() : handle(INVALID_HANDLE_VALUE) {}

UsbDeviceHandle::UsbDeviceHandle(OsHandle handle) : handle(handle) {}

bool UsbDeviceHandle::IsOpen() const { return handle != INVALID_HANDLE_VALUE && handle != nullptr; }

bool UsbDeviceHandle::Close()
{
    if (!IsOpen()) {
        return true;
    }
    const HANDLE closing = handle;
    handle = INVALID_HANDLE_VALUE;
    return CloseHandle(closing) != FALSE;
}

} // namespace quor::common
