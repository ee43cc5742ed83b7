#include "tools/cli/progress_usb_print_device.h"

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
    reportingThisWrite = reporter != nullptr && reporter->IsPayload(buffer, bufSize);
    if (!reportingThisWrite) {
        return UsbPrintDevice::WriteBytes(buffer, bufSize);
    }
    reporter->BeginWrite(bufSize, GetBufferChunkSize());
    std::uint64_t written = 0;
    try {
        written = UsbPrintDevice::WriteBytes(buffer, bufSize);
    } catch (...) {
        reporter->EndWrite(false);
        reportingThisWrite = false;
        throw;
    }
    reporter->EndWrite(written == bufSize);
    reportingThisWrite = false;
    return written;
}

void ProgressUsbPrintDevice::RegisterOwnCallback()
{
    RegisterWriteProgressCallback([this] { ChunkStarting(); });
}

void ProgressUsbPrintDevice::ChunkStarting()
{
    if (reportingThisWrite && activeReporter != nullptr) {
        activeReporter->ChunkStarting();
    }
}

ProgressUsbPrintDevice::ScopedReporter::ScopedReporter(ProgressReporter& reporter)
{
    activeReporter = &reporter;
}

ProgressUsbPrintDevice::ScopedReporter::~ScopedReporter() { activeReporter = nullptr; }

} // namespace tp7xx::cli
