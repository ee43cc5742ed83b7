#pragma once
// One USB printer's status through the library's own device class, on a pool thread: the
// blocking exchange every host call makes (the lock waited for up to 5000 ms, the transport's
// own bounds), its error told as every surface tells it (native::FailureOf with the device's
// path, so that a missing device and one the user may not open say so).
#include "fleet/poll_result.h"
#include "lcl/device_info.h"

#include <array>
#include <cstdint>

namespace quor::fleet {

struct UsbStatus {
    bool ok = false;
    std::array<std::uint8_t, StatusRecordLength> record{};
    native::Failure failure;
};

// Never raises.
UsbStatus ReadUsbStatus(const lcl::DeviceInfo& printer) noexcept;

} // namespace quor::fleet
