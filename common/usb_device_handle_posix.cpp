#include "common/usb_device_handle.h"

#include <unistd.h>

namespace quor::common {

UsbDeviceHandle::UsbDeviceHandle() : handle(-1) {}

UsbDeviceHandle::UsbDeviceHandle(OsHandle handle) : handle(handle) {}

bool UsbDeviceHandle::IsOpen() const { return handle >= 0; }

bool UsbDeviceHandle::Close()
{
    if (!IsOpen()) {
        return true;
    }
    const int closing = handle;
    handle = -1;
    // An interrupted close has still released the descriptor on Linux; retrying could close a
    // descriptor another thread has just been given.
    return close(closing) == 0;
}

} // namespace quor::common
