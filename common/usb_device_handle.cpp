/*
 * Moving swaps the handle into an owner that is already closed, so the source ends up closed and
 * no handle has two owners.
 */
#include "common/usb_device_handle.h"

#include <utility>

namespace quor::common {

UsbDeviceHandle::~UsbDeviceHandle() { Close(); }

UsbDeviceHandle::UsbDeviceHandle(UsbDeviceHandle&& other) noexcept : UsbDeviceHandle()
{
    std::swap(handle, other.handle);
}

UsbDeviceHandle& UsbDeviceHandle::operator=(UsbDeviceHandle&& other) noexcept
{
    if (this != &other) {
        Close();
        std::swap(handle, other.handle);
    }
    return *this;
}

} // namespace quor::common
