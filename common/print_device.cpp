#include "common/print_device.h"

namespace quor::common {

PrintDeviceBase::PrintDeviceBase(std::wstring devicePath) : devicePath(std::move(devicePath)) {}

std::wstring PrintDeviceBase::GetDevicePath() const { return devicePath; }

std::uint64_t PrintDeviceBase::Write(const std::vector<std::uint8_t>& data)
{
    if (data.empty()) {
        return 0;
    }
    if (data.size() % PacketSize != 0) {
        return WriteBytes(data.data(), data.size());
    }
    std::vector<std::uint8_t> framed(data);
    framed.push_back(0x00);
    // A transport that wrote nothing at all must not report "minus one" bytes.
    const std::uint64_t written = WriteBytes(framed.data(), framed.size());
    return written == 0 ? 0 : written - 1;
}

std::vector<std::uint8_t> PrintDeviceBase::Read(std::uint64_t bufSize)
{
    if (pendingInput.empty()) {
        std::vector<std::uint8_t> raw(RawReadSize, 0);
        const std::uint64_t received = ReadBytes(raw.data(), RawReadSize);
        raw.resize(received < RawReadSize ? received : RawReadSize);
        pendingInput = std::move(raw);
    }
    if (bufSize < pendingInput.size()) {
        std::vector<std::uint8_t> result(pendingInput.begin(), pendingInput.begin() + bufSize);
        pendingInput.erase(pendingInput.begin(), pendingInput.begin() + bufSize);
        return result;
    }
    return std::move(pendingInput);
}

} // namespace quor::common
