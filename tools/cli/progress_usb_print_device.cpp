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
    RegisterOwnCallback();
}

std::uint64_t ProgressUsbPrintDevice::WriteBytes(const std::uint8_t* buffer, std::uint64_t bufSize)
{
    RegisterOwnCallback();
    ProgressReporter* reporter = activeReporter;
    if (reporter == nullptr || !reporter->IsPayload(buffer, bufSize)) {
        return UsbPrintDevice::WriteBytes(buffer, bufSize);
    }
    reporter->BeginWrite(ChunkSize);
    reportingThisWrite = true;
    try {
        const std::uint64_t written = WritePayload(buffer, bufSize);
        reportingThisWrite = false;
        reporter->EndWrite(written == bufSize);
        return written;
    } catch (...) {
        reportingThisWrite = false;
        reporter->EndWrite(false);
        throw;
    }
}

// The same chunks the transport would cut, handed over one by one: a chunk the system takes in
// part is continued by the transport with a request of its own, which must not count as a
// chunk of the payload.
std::uint64_t ProgressUsbPrintDevice::WritePayload(const std::uint8_t* buffer,
                                                   std::uint64_t bufSize)
{
    std::uint64_t written = 0;
    for (std::uint64_t offset = 0; offset < bufSize; offset += ChunkSize) {
        const std::uint64_t size = std::min(ChunkSize, bufSize - offset);
        chunkStarted = false;
        chunkOffset = offset;
        RegisterOwnCallback();
        written += UsbPrintDevice::WriteBytes(buffer + offset, size);
    }
    return written;
}

void ProgressUsbPrintDevice::RegisterOwnCallback()
{
    RegisterWriteProgressCallback([this] { ChunkStarting(); });
}

void ProgressUsbPrintDevice::ChunkStarting()
{
    if (reportingThisWrite && !chunkStarted && activeReporter != nullptr) {
        chunkStarted = true;
        activeReporter->ChunkStarting(chunkOffset);
    }
}

ProgressUsbPrintDevice::ScopedReporter::ScopedReporter(ProgressReporter& reporter)
{
    activeReporter = &reporter;
}

ProgressUsbPrintDevice::ScopedReporter::~ScopedReporter() { activeReporter = nullptr; }

} // namespace tp7xx::cli
