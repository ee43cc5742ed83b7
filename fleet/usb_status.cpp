#include "fleet/usb_status.h"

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
            status.failure = {ResultCode::Io, "the printer answered " +
                                                  std::to_string(record.size()) + " of 32 bytes"};
            return status;
        }
        std::copy(record.begin(), record.end(), status.record.begin());
        status.ok = true;
    } catch (const common::Exception& error) {
        status.failure = FailureOf(error);
    } catch (const std::bad_alloc&) {
        status.failure = {ResultCode::OutOfMemory, "out of memory"};
    } catch (const std::exception& error) {
        status.failure = {ResultCode::Internal, error.what()};
    }
    return status;
}

} // namespace quor::fleet
