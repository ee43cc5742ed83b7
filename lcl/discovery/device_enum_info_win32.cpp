/*
 * Keeps one entry of a device set, with a detail pointer that aims into the entry's own byte
 * vector. Whatever replaces or resizes that vector must set the pointer anew, so copying,
 * assignment and sizing each do so. The constructor fills in the size fields first, because the
 * setup calls reject records without them.
 */
#include "lcl/discovery/device_enum_info.h"

#include "common/log.h"

#include <algorithm>

namespace quor::lcl {

// The setup interface checks these sizes; they are the 64-bit records' sizes.
static_assert(sizeof(SP_DEVINFO_DATA) == 32, "SP_DEVINFO_DATA of a 64-bit build");
static_assert(sizeof(SP_DEVICE_INTERFACE_DATA) == 32, "SP_DEVICE_INTERFACE_DATA of a 64-bit build");
// Four bytes of cbSize and one two-byte character make 6, padded to 8; the path itself starts at
// offset 4.
static_assert(sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W) == 8,
              "fixed part of SP_DEVICE_INTERFACE_DETAIL_DATA_W of a 64-bit build");

DeviceEnumInfo::DeviceEnumInfo()
    : DeviceInfoData{}, DeviceInterfaceData{}, DeviceInterfaceDetail(nullptr)
{
    DeviceInfoData.cbSize = sizeof(SP_DEVINFO_DATA);
    DeviceInterfaceData.cbSize = sizeof(SP_DEVICE_INTERFACE_DATA);
}

DeviceEnumInfo::DeviceEnumInfo(const DeviceEnumInfo& other)
    : DeviceInfoData(other.DeviceInfoData), DeviceInterfaceData(other.DeviceInterfaceData),
      DeviceInterfaceDetail(nullptr), DetailBuffer(other.DetailBuffer)
{
    // A copied pointer would still aim at the other entry's buffer and dangle once that entry is
    // gone.
    PointDetailAtBuffer();
}

DeviceEnumInfo& DeviceEnumInfo::operator=(const DeviceEnumInfo& other)
{
    if (this != &other) {
        DeviceInfoData = other.DeviceInfoData;
        DeviceInterfaceData = other.DeviceInterfaceData;
        DetailBuffer = other.DetailBuffer;
        PointDetailAtBuffer();
    }
    return *this;
}

void DeviceEnumInfo::SetInterfaceDetailSize(long size)
{
    if (size <= 0) {
        DetailBuffer.clear();
        DeviceInterfaceDetail = nullptr;
        common::Log::LogWarning(
            L"DeviceEnumInfo.SetInterfaceDetail(): DeviceInterfaceDetail = NULL");
        return;
    }
    // The buffer must hold at least the fixed part, whose cbSize is written at once.
    const auto bytes = std::max<std::size_t>(static_cast<std::size_t>(size),
                                             sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W));
    // A size of 6 still gives 8 bytes; the assignment also wipes an earlier detail and may move
    // the storage.
    DetailBuffer.assign(bytes, 0);
    PointDetailAtBuffer();
    // The fixed part's 8, however long the buffer is: the setup call checks for that value.
    DeviceInterfaceDetail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
}

const wchar_t* DeviceEnumInfo::DevicePath() const
{
    return DeviceInterfaceDetail != nullptr ? DeviceInterfaceDetail->DevicePath : L"";
}

void DeviceEnumInfo::PointDetailAtBuffer()
{
    DeviceInterfaceDetail =
        DetailBuffer.empty()
            ? nullptr
            : reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_W>(DetailBuffer.data());
}

} // namespace quor::lcl
