#pragma once
// Applying a network configuration record and confirming it. The printer does not answer the
// write, and it takes a new record some time after receiving it, so the only proof is a
// read-back that agrees in the six bits of byte 0 the printer reports back. Each read-back is
// its own exchange: the lock is not held across the pauses, other callers may use the printer
// in between.

#include "lcl/device_exchange_clock.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace quor::lcl {

enum NetworkConfigurationResult : int {
    NetworkConfigurationConfirmed = 0,
    NetworkConfigurationNotWritten = 1,  // not 61 bytes long, or the printer kept printing
    NetworkConfigurationUnconfirmed = 2, // written, but no read-back agreed
};

constexpr int NetworkConfigurationAttempts = 15;
constexpr std::uint32_t NetworkConfigurationPauseMs = 2000;
constexpr std::uint8_t NetworkConfigurationConfirmedBits = 0x3F;

// True when the read-back agrees with the written record in bits 0-5 of byte 0. An empty
// read-back (the printer was printing at that moment) agrees with nothing; it is one more
// disagreeing attempt, never an out-of-range access.
inline bool NetworkConfigurationAgrees(const std::vector<std::uint8_t>& written,
                                       const std::vector<std::uint8_t>& readBack)
{
    if (written.empty() || readBack.empty()) {
        return false;
    }
    return ((written[0] ^ readBack[0]) & NetworkConfigurationConfirmedBits) == 0;
}

// Told about each read-back as it arrives: its number (1 to 15), the record read (empty when
// the printer was still printing) and whether it agrees. For callers that show progress; the
// host's call passes none.
using ReadBackObserver =
    std::function<void(int attempt, const std::vector<std::uint8_t>& readBack, bool agrees)>;

// Device: anything with SetNetworkConfiguration(std::vector<uint8_t>) -> bool and
// GetNetworkConfiguration() -> std::vector<uint8_t>, each one locked exchange.
// Pause: callable taking the milliseconds to wait on the calling thread; it runs before every
// read-back, the first included, so the printer has time to take the record.
template <class Device, class PauseFunction>
int ApplyNetworkConfiguration(Device& device, const std::vector<std::uint8_t>& record,
                              PauseFunction&& pause, const ReadBackObserver& observer = {})
{
    if (!device.SetNetworkConfiguration(record)) {
        return NetworkConfigurationNotWritten;
    }
    for (int attempt = 1; attempt <= NetworkConfigurationAttempts; ++attempt) {
        pause(NetworkConfigurationPauseMs);
        const std::vector<std::uint8_t> readBack = device.GetNetworkConfiguration();
        const bool agrees = NetworkConfigurationAgrees(record, readBack);
        if (observer) {
            observer(attempt, readBack, agrees);
        }
        if (agrees) {
            return NetworkConfigurationConfirmed;
        }
    }
    return NetworkConfigurationUnconfirmed;
}

// The same, pausing with a sleep of the calling thread.
template <class Device>
int ApplyNetworkConfiguration(Device& device, const std::vector<std::uint8_t>& record)
{
    return ApplyNetworkConfiguration(device, record, SleepFor);
}

} // namespace quor::lcl
