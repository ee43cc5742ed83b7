#pragma once
// Applying a network configuration record and confirming it. The printer does not answer the
// write, and it takes a new record some time after receiving it, so the only proof is a
// read-back that agrees in the six bits of byte 0 the printer reports back. Each read-back is
// its own exchange: the lock is not held across the pauses, other callers may use the printer
// in between.

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace quor::lcl {

enum NetworkConfigurationResult : int {
    NetworkConfigurationConfirmed = 0,
    NetworkConfigurationNotWritten = 1,    // not 61 bytes long, or the printer kept printing
    NetworkConfigurationUnconfirmed = 2,   // written, but no read-back agreed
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

// Device: anything with SetNetworkConfiguration(std::vector<uint8_t>) -> bool and
// GetNetworkConfiguration() -> std::vector<uint8_t>, each one locked exchange.
// Pause: callable taking the milliseconds to wait on the calling thread; it runs before every
// read-back, the first included, so the printer has time to take the record.
template <class Device, class PauseFunction>
int ApplyNetworkConfiguration(Device& device, const std::vector<std::uint8_t>& record,
                              PauseFunction&& pause)
{
    if (!device.SetNetworkConfiguration(record)) {
        return NetworkConfigurationNotWritten;
    }
    for (int attempt = 0; attempt < NetworkConfigurationAttempts; ++attempt) {
        pause(NetworkConfigurationPauseMs);
        if (NetworkConfigurationAgrees(record, device.GetNetworkConfiguration())) {
            return NetworkConfigurationConfirmed;
        }
    }
    return NetworkConfigurationUnconfirmed;
}

// The same, pausing with a sleep of the calling thread.
template <class Device>
int ApplyNetworkConfiguration(Device& device, const std::vector<std::uint8_t>& record)
{
    return ApplyNetworkConfiguration(device, record, [](std::uint32_t milliseconds) {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    });
}

} // namespace quor::lcl
