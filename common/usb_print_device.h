#pragma once
// The transport for a printer attached over USB: its USB print interface opened twice, one
// handle for writing and one for reading, both opened in the constructor and closed in the
// destructor. On Windows the path is a device interface path and every request is overlapped;
// on Linux it is the kernel's printer node (/dev/usb/lpN), opened non-blocking and waited for
// with poll. Either way each request is bounded: 3000 ms per written chunk, 10000 ms per read.
//
// Writes go out in chunks of 4096 bytes with the progress callback called before each one, so a
// caller can follow a long firmware or print-data write. Framed writing and buffered reading
// come from PrintDeviceBase.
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
    static constexpr std::uint32_t ReadTimeoutMs = 10000;

    // Raises PrintDeviceConnectionException when either handle cannot be opened; nothing stays
    // open then.
    explicit UsbPrintDevice(const std::wstring& devicePath);
    // Closes both handles; a handle that will not close is logged as a warning, never raised.
    ~UsbPrintDevice() override;
    UsbPrintDevice(const UsbPrintDevice&) = delete;
    UsbPrintDevice& operator=(const UsbPrintDevice&) = delete;

    // Writes every byte chunk by chunk and returns the sum the chunks reported. Raises
    // PrintDeviceWriteException when a chunk fails, times out or makes no progress; bytes of
    // earlier chunks stay written.
    std::uint64_t WriteBytes(const std::uint8_t* buffer, std::uint64_t bufSize) override;
    // One read of at most bufSize bytes; returns what arrived, possibly fewer, possibly 0.
    // Raises PrintDeviceReadException on failure or when nothing arrives within 10000 ms.
    std::uint64_t ReadBytes(std::uint8_t* buffer, std::uint64_t bufSize) override;
    // Replaces any callback registered before.
    void RegisterWriteProgressCallback(std::function<void()> callback) override;
    void DeregisterWriteProgressCallback() override;
    std::uint64_t GetBufferChunkSize() const override;

private:
    // One request of at most one chunk; returns the bytes the system reports as written.
    std::uint64_t WriteBytesChunk(const std::uint8_t* buffer, std::uint64_t bufSize);
    [[noreturn]] void FailOpen(std::uint32_t errorCode, const wchar_t* message) const;
    void CloseWithWarning(SafeHandle& handle, const wchar_t* warningFormat);

    SafeHandle writeHandle;
    SafeHandle readHandle;
    std::function<void()> writeProgressCallback;
};

} // namespace quor::common
