#pragma once
// One USB printer's status through the library's own device class, on a pool thread: the lock
// tried without waiting, as the loop tries a network printer's (a printer another program holds
// is a result the loop tries again within its lock time, never a wait that holds a pool thread),
// then the blocking exchange every host call makes under it (the transport's own bounds), its
// error told as every surface tells it (native::FailureOf with the device's path, so that a
// missing device and one the user may not open say so).
#include "fleet/poll_result.h"
#include "lcl/device_info.h"

#include <array>
#include <cstdint>

namespace quor::fleet {

struct UsbStatus {
    enum class Outcome {
        Record, // the 32 bytes are in `record`
        Busy,   // another holder has the printer's lock; nothing was sent
        Failed, // the reason is in `failure`
    };
    Outcome outcome = Outcome::Failed;
    std::array<std::uint8_t, StatusRecordLength> record{};
    native::Failure failure;
};

// Never raises. The lock is taken and given back on the calling thread.
UsbStatus ReadUsbStatus(const lcl::DeviceInfo& printer) noexcept;

} // namespace quor::fleet
