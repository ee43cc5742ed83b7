/*
 * Reads one USB printer's status through a device object that lives only for this call. The result
 * is either the whole record with ok set, or a failure with its code, cause and text.
 */
#include "fleet/usb_status.h"

#include "common/exception.h"
#include "lcl/lock/system_devices.h"

#include <algorithm>
#include <exception>

namespace quor::fleet {

UsbStatus ReadUsbStatus(const lcl::DeviceInfo& printer) noexcept
{
    UsbStatus status;
    try {
        lcl::SystemUsbDevice device(printer);
        const std::vector<std::uint8_t> record = device.GetStatus();
        if (record.size() != status.record.size()) {
            status.failure = native::MakeFailure(
                native::ResultCode::Io, native::Cause::ShortReply,
                L"the reply came short: " + std::to_wstring(record.size()) + L" of 32 bytes");
            return status;
        }
        std::copy(record.begin(), record.end(), status.record.begin());
        // Set last, so that ok is true only once the whole record has been copied.
        status.ok = true;
    } catch (const common::Exception& error) {
        status.failure = native::FailureOf(error, printer.usbPrintDevicePath);
    } catch (const std::bad_alloc&) {
        // Caught ahead of std::exception, its base class, which would otherwise report it as
        // Internal.
        status.failure = {native::ResultCode::OutOfMemory, native::Cause::Internal,
                          "out of memory"};
    } catch (const std::exception& error) {
        status.failure = {native::ResultCode::Internal, native::Cause::Internal, error.what()};
    }
    return status;
}

} // namespace quor::fleet
