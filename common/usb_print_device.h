#pragma once
// The transport for a printer attached over USB, its print interface opened in the constructor
// and closed in the destructor. On Windows the path is a device interface path, opened twice (one
// handle for writing, one for reading) and every request is overlapped. On Linux it is the
// kernel's printer node (/dev/usb/lpN), which lets only one open in at a time: it is opened once
// for both directions, non-blocking, and waited for with poll.
//
// Writes go out in chunks of 4096 bytes, each given 3000 ms, with the progress callback called
// before each one, so a caller can follow a long firmware or print-data write. A reply has
// 10000 ms from the write before it (see ITpPrintDevice). Framed writing and buffered reading
// come from PrintDeviceBase.
#include "common/fault.h"
#include "common/print_device.h"
#include "common/safe_handle.h"

#include <cstdint>
#include <functional>
#include <string>

namespace quor::common {

class UsbPrintDevice : public PrintDeviceBase {
public:
    static constexpr std::uint64_t ChunkSize = 4096;
    static constexpr std::uint32_t ChunkWriteTimeoutMs = 3000;
    static constexpr std::uint32_t ReadTimeoutMs = ReplyTimeoutMs;

    // Raises PrintDeviceConnectionException when the device cannot be opened, and on Linux when
    // the path is no character device (a file given as the device is never written); nothing
    // stays open then.
    explicit UsbPrintDevice(const std::wstring& devicePath);
    // Closes the device; a handle that will not close is logged as a warning, never raised.
    ~UsbPrintDevice() override;
    UsbPrintDevice(const UsbPrintDevice&) = delete;
    UsbPrintDevice& operator=(const UsbPrintDevice&) = delete;

    // Writes every byte chunk by chunk and returns the sum the chunks reported. Raises
    // PrintDeviceWriteException when a chunk fails, times out or makes no progress; bytes of
    // earlier chunks stay written.
    std::uint64_t WriteBytes(const std::uint8_t* buffer, std::uint64_t bufSize) override;
    // One read of 1 to bufSize bytes, waiting while nothing has arrived; raises
    // PrintDeviceReadException on failure, when the device has gone, or when the reply's time
    // runs out.
    std::uint64_t ReadBytes(std::uint8_t* buffer, std::uint64_t bufSize) override;
    // Replaces any callback registered before.
    void RegisterWriteProgressCallback(std::function<void()> callback) override;
    void DeregisterWriteProgressCallback() override;
    std::uint64_t GetBufferChunkSize() const override;

private:
    // One request of at most one chunk; returns the bytes the system reports as written.
    std::uint64_t WriteBytesChunk(const std::uint8_t* buffer, std::uint64_t bufSize);
    // Logs "UsbPrintDevice::UsbPrintDevice(<path>) failed: <reason>" and raises
    // PrintDeviceConnectionException with the message and the fault (Refused with the system's
    // code when none is given).
    [[noreturn]] void FailOpen(std::uint32_t errorCode, const wchar_t* message) const;
    [[noreturn]] void FailOpen(const std::wstring& reason, const wchar_t* message,
                               const Fault& fault) const;
    void CloseWithWarning(SafeHandle& handle, const wchar_t* warningFormat);

    // On Linux the one descriptor, for both directions; the read handle then stays empty.
    SafeHandle writeHandle;
    SafeHandle readHandle;
    std::function<void()> writeProgressCallback;
};

} // namespace quor::common
