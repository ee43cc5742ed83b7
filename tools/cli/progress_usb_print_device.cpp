#include "tools/cli/progress_usb_print_device.h"

#include <algorithm>

namespace tp7xx::cli {
namespace {

// The transport is built by the device class from a path only, so the reporter cannot be a
// constructor argument; the tool runs one command at a time on one thread.
ProgressReporter* activeReporter = nullptr;

} // namespace

ProgressUsbPrintDevice::ProgressUsbPrintDevice(const std::wstring& devicePath)
    : UsbPrintDevice(devicePath)
{
}

std::uint64_t ProgressUsbPrintDevice::Write(const std::vector<std::uint8_t>& data)
{
    ProgressReporter* const active = activeReporter;
    if (active == nullptr || !active->IsPayload(data.data(), data.size())) {
        return UsbPrintDevice::Write(data);
    }
    active->BeginWrite(ChunkSize);
    reporter = active;
    payloadSize = data.size();
    payloadDone = 0;
    try {
        const std::uint64_t written = UsbPrintDevice::Write(data);
        reporter = nullptr;
        active->EndWrite(written == data.size());
        return written;
    } catch (...) {
        reporter = nullptr;
        active->EndWrite(false);
        throw;
    }
}

std::uint64_t ProgressUsbPrintDevice::WriteBytes(const std::uint8_t* buffer, std::uint64_t bufSize)
{
    if (reporter == nullptr) {
        return UsbPrintDevice::WriteBytes(buffer, bufSize);
    }
    return WritePayloadPieces(buffer, bufSize);
}

// The same chunks the transport would cut, handed over one by one: a chunk the system takes in
// part is continued by the transport with a request of its own, which must not count as a
// step of the payload.
std::uint64_t ProgressUsbPrintDevice::WritePayloadPieces(const std::uint8_t* buffer,
                                                         std::uint64_t bufSize)
{
    std::uint64_t written = 0;
    for (std::uint64_t offset = 0; offset < bufSize; offset += ChunkSize) {
        const std::uint64_t size = std::min(ChunkSize, bufSize - offset);
        if (payloadDone < payloadSize) {
            reporter->ChunkStarting(payloadDone);
        }
        written += UsbPrintDevice::WriteBytes(buffer + offset, size);
        payloadDone = std::min(payloadSize, payloadDone + size);
    }
    return written;
}

ProgressUsbPrintDevice::ScopedReporter::ScopedReporter(ProgressReporter& reporter)
{
    activeReporter = &reporter;
}

ProgressUsbPrintDevice::ScopedReporter::~ScopedReporter() { activeReporter = nullptr; }

} // namespace tp7xx::cli
