#pragma once
// The byte channel to one printer. Device objects see USB and TCP only through ITpPrintDevice;
// PrintDeviceBase holds what both have in common: the framed write and the buffered read.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quor::common {

class ITpPrintDevice {
public:
    virtual std::uint64_t Write(const std::vector<std::uint8_t>& data) = 0;
    virtual std::vector<std::uint8_t> Read(std::uint64_t bufSize) = 0;
    virtual std::uint64_t WriteBytes(const std::uint8_t* buffer, std::uint64_t bufSize) = 0;
    virtual std::uint64_t ReadBytes(std::uint8_t* buffer, std::uint64_t bufSize) = 0;
    virtual void RegisterWriteProgressCallback(std::function<void()> callback) = 0;
    virtual void DeregisterWriteProgressCallback() = 0;
    virtual std::uint64_t GetBufferChunkSize() const = 0;
    virtual ~ITpPrintDevice() = default;
};

class PrintDeviceBase : public ITpPrintDevice {
public:
    // Size of the printer's USB packet; a frame of a whole multiple of it is followed by one
    // zero byte so that the printer sees where it ends.
    static constexpr std::uint64_t PacketSize = 64;
    // Every raw read asks for one packet, whatever the caller wants.
    static constexpr std::uint64_t RawReadSize = 64;

    explicit PrintDeviceBase(std::wstring devicePath);

    std::wstring GetDevicePath() const;

    // Returns the length of the caller's frame when the whole frame (and its framing byte) went
    // out; one less than WriteBytes reported in the multiple-of-64 case.
    std::uint64_t Write(const std::vector<std::uint8_t>& data) override;
    // At most one raw read of 64 bytes; returns at most bufSize bytes, keeping the rest for the
    // next Read on this object. May return fewer than asked, also none.
    std::vector<std::uint8_t> Read(std::uint64_t bufSize) override;

private:
    const std::wstring devicePath;
    std::vector<std::uint8_t> pendingInput;
};

} // namespace quor::common
