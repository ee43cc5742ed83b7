#pragma once
// One entry of a device information set while it is walked: the device, its interface and the
// interface's detail record with the device path. The detail lives in the entry's own buffer, so
// copies are safe to keep after the walk. Windows sources only.
#include <windows.h>

#include <setupapi.h>

#include <cstdint>
#include <vector>

namespace quor::lcl {

class DeviceEnumInfo {
public:
    DeviceEnumInfo();
    DeviceEnumInfo(const DeviceEnumInfo& other);
    DeviceEnumInfo& operator=(const DeviceEnumInfo& other);
    ~DeviceEnumInfo() = default;

    // A size above 0 makes room for a detail of that many bytes (zeroed, its cbSize set); 0 or
    // less leaves the entry without detail and logs a warning.
    void SetInterfaceDetailSize(long size);

    // The interface's device path; empty without detail.
    const wchar_t* DevicePath() const;

    SP_DEVINFO_DATA DeviceInfoData;
    SP_DEVICE_INTERFACE_DATA DeviceInterfaceData;
    // Points to the start of DetailBuffer, or null when there is no detail.
    PSP_DEVICE_INTERFACE_DETAIL_DATA_W DeviceInterfaceDetail;
    std::vector<std::uint8_t> DetailBuffer;

private:
    void PointDetailAtBuffer();
};

} // namespace quor::lcl
