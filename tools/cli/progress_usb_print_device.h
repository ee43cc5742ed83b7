#pragma once
// The USB transport the tool hands to TpDevice. The device classes build their transport from
// the device path alone, so the reporter of the running command is installed for the transports
// made while it lives. A write of the payload (the file being sent) is followed piece by piece:
// whatever pieces the framed write hands on (the payload's whole chunks in place, then its last
// chunk with the framing byte), each is passed to the transport in pieces of at most one chunk,
// and each piece that starts inside the payload is one step of the progress. So the count stays
// exact also when the system takes a chunk in part and the transport continues it with a second
// request, and the framing byte is never counted as a chunk of its own.
#include "common/usb_print_device.h"
#include "tools/cli/progress_reporter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tp7xx::cli {

class ProgressUsbPrintDevice : public quor::common::UsbPrintDevice {
public:
    explicit ProgressUsbPrintDevice(const std::wstring& devicePath);

    std::uint64_t Write(const std::vector<std::uint8_t>& data) override;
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
    std::uint64_t WritePayloadPieces(const std::uint8_t* buffer, std::uint64_t bufSize);

    ProgressReporter* reporter = nullptr; // set while the payload is being written
    std::uint64_t payloadSize = 0;
    std::uint64_t payloadDone = 0; // bytes of the payload handed on so far
};

} // namespace tp7xx::cli
