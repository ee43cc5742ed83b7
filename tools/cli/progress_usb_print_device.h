#pragma once
// The USB transport the tool hands to TpDevice. The device classes build their transport from
// the device path alone and drop the write-progress callback after every complete write, so this
// transport registers its own callback when it is made and again before each write, and passes
// each chunk on to the reporter that the running command has installed. The payload is handed
// to the transport one 4096-byte chunk at a time, so the count stays exact also when the system
// takes a chunk in part and the transport continues it with a second request.
#include "common/usb_print_device.h"
#include "tools/cli/progress_reporter.h"

#include <cstdint>
#include <string>

namespace tp7xx::cli {

class ProgressUsbPrintDevice : public quor::common::UsbPrintDevice {
public:
    explicit ProgressUsbPrintDevice(const std::wstring& devicePath);

    std::uint64_t WriteBytes(const std::uint8_t* buffer, std::uint64_t bufSize) override;

    // Installs a reporter for the transports made while it lives; one at a time.
    class ScopedReporter {
    public:
        explicit ScopedReporter(ProgressReporter& reporter);
        ~ScopedReporter();
        ScopedReporter(const ScopedReporter&) = delete;
        ScopedReporter& operator=(const ScopedReporter&) = delete;
    };

private:
    std::uint64_t WritePayload(const std::uint8_t* buffer, std::uint64_t bufSize);
    void RegisterOwnCallback();
    void ChunkStarting();

    bool reportingThisWrite = false;
    bool chunkStarted = false;
    std::uint64_t chunkOffset = 0;
};

} // namespace tp7xx::cli
