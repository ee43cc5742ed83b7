#pragma once
// Owns one handle of the USB print interface (a file HANDLE on Windows, a descriptor elsewhere).
// Unlike SafeHandle it reports whether closing worked: the transport's destructor warns about a
// handle the system refused to close. Dropping an open owner closes it silently; that only
// happens when a constructor gives up half way.
#include "common/safe_handle.h"

namespace quor::common {

class UsbDeviceHandle {
public:
    UsbDeviceHandle();
    // Takes the result of the open call as it is; an invalid value leaves the owner closed.
    explicit UsbDeviceHandle(OsHandle handle);
    ~UsbDeviceHandle();
    UsbDeviceHandle(const UsbDeviceHandle&) = delete;
    UsbDeviceHandle& operator=(const UsbDeviceHandle&) = delete;
    UsbDeviceHandle(UsbDeviceHandle&& other) noexcept;
    UsbDeviceHandle& operator=(UsbDeviceHandle&& other) noexcept;

    bool IsOpen() const;
    OsHandle Get() const { return handle; }

    // Closes an open handle and forgets it either way, since a handle the system refused to
    // close cannot be trusted again. False when the system refused; Win32Error::LastError()
    // then holds the reason. Closing a closed owner succeeds.
    bool Close();

private:
    OsHandle handle;
};

} // namespace quor::common
