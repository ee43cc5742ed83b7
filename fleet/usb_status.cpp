#include "fleet/usb_status.h"

#include "common/exception.h"
#include "common/usb_print_device.h"
#include "lcl/lock/printer_access_synchronizer.h"
#include "lcl/tp_device.h"

#include <algorithm>
#include <exception>
#include <optional>

namespace quor::fleet {
namespace {

// The device's exchange runs under the lock the attempt took before it: its own lock object is
// this, which holds nothing.
struct LockTakenBefore {
    LockTakenBefore(const lcl::DeviceInfo& /*printer*/, std::uint32_t /*timeout*/) {}
};

using UsbDeviceUnderHeldLock = lcl::TpDevice<common::UsbPrintDevice, LockTakenBefore>;

} // namespace

UsbStatus ReadUsbStatus(const lcl::DeviceInfo& printer) noexcept
{
    UsbStatus status;
    try {
        // Declared before the device, so that the device is closed before the lock is given
        // back.
        std::optional<lcl::PrinterAccessSynchronizer> lock;
        if (!lcl::PrinterAccessSynchronizer::TryAcquire(printer, lock)) {
            status.outcome = UsbStatus::Outcome::Busy;
            return status;
        }
        UsbDeviceUnderHeldLock device(printer);
        const std::vector<std::uint8_t> record = device.GetStatus();
        // The exchange reads exactly the record's length or raises.
        std::copy_n(record.begin(), std::min(record.size(), status.record.size()),
                    status.record.begin());
        status.outcome = UsbStatus::Outcome::Record;
    } catch (const common::Exception& error) {
        status.failure = native::FailureOf(error, printer.usbPrintDevicePath);
    } catch (const std::bad_alloc&) {
        status.failure = {native::ResultCode::OutOfMemory, native::Cause::Internal,
                          "out of memory"};
    } catch (const std::exception& error) {
        status.failure = {native::ResultCode::Internal, native::Cause::Internal, error.what()};
    }
    return status;
}

} // namespace quor::fleet
