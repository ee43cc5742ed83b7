// A copied entry keeps its own detail: the enumeration hands copies out after the walk.
#include "lcl/discovery/device_enum_info.h"

#include "fakes/recording_logger.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace quor::lcl {
namespace {

// Checks that an enumeration entry starts with its record sizes set, that copying or assigning it
// rebuilds the detail pointer over the copy's own buffer, and that an entry without detail stays
// usable. The detail record is a view into DetailBuffer, so pointer and buffer have to change
// together whenever an entry is sized, copied or cleared. The sizes 32 and 8 are those of 64-bit
// Windows.
TEST(DeviceEnumInfo, StartsWithTheRecordSizesAndNoDetail)
{
    const DeviceEnumInfo entry;
    EXPECT_EQ(32u, entry.DeviceInfoData.cbSize);
    EXPECT_EQ(32u, entry.DeviceInterfaceData.cbSize);
    EXPECT_EQ(nullptr, entry.DeviceInterfaceDetail);
    EXPECT_TRUE(entry.DetailBuffer.empty());
}

TEST(DeviceEnumInfo, ACopyPointsIntoItsOwnBuffer)
{
    auto original = std::make_unique<DeviceEnumInfo>();
    // 64 bytes leave 60 after the 4-byte cbSize, ample for the path below: 9 characters and a
    // terminator take 20.
    original->SetInterfaceDetailSize(64);
    ASSERT_EQ(reinterpret_cast<void*>(original->DetailBuffer.data()),
              static_cast<void*>(original->DeviceInterfaceDetail));
    EXPECT_EQ(8u, original->DeviceInterfaceDetail->cbSize);
    std::wcscpy(original->DeviceInterfaceDetail->DevicePath, L"\\\\?\\usb#a");
    original->DeviceInfoData.DevInst = 42;

    DeviceEnumInfo copy(*original);
    DeviceEnumInfo assigned;
    assigned = *original;
    // Both copies exist by now, one constructed and one assigned, so the checks below cover both
    // ways of copying.
    original.reset(); // a copy pointing into the original's buffer would now dangle

    for (const DeviceEnumInfo* entry : {&copy, &assigned}) {
        EXPECT_EQ(reinterpret_cast<void*>(const_cast<std::uint8_t*>(entry->DetailBuffer.data())),
                  static_cast<void*>(entry->DeviceInterfaceDetail));
        EXPECT_STREQ(L"\\\\?\\usb#a", entry->DevicePath());
        EXPECT_EQ(42u, entry->DeviceInfoData.DevInst);
    }
}

TEST(DeviceEnumInfo, ACopyWithoutDetailHasNone)
{
    DeviceEnumInfo withDetail;
    withDetail.SetInterfaceDetailSize(16);
    const DeviceEnumInfo empty;
    // Assigning an entry without detail must drop the old pointer as well as the bytes.
    withDetail = empty;
    EXPECT_EQ(nullptr, withDetail.DeviceInterfaceDetail);
    EXPECT_STREQ(L"", withDetail.DevicePath());
}

TEST(DeviceEnumInfo, ASizeOfZeroOrLessLeavesNoDetailWithAWarning)
{
    for (const long size : {0L, -1L}) {
        tp7xx::test::RecordingLogger log;
        DeviceEnumInfo entry;
        // A valid size comes first so that the second call has a detail to clear; the exact
        // comparison below also shows that this first call warns of nothing.
        entry.SetInterfaceDetailSize(32);
        entry.SetInterfaceDetailSize(size);
        EXPECT_EQ(nullptr, entry.DeviceInterfaceDetail);
        EXPECT_TRUE(entry.DetailBuffer.empty());
        EXPECT_EQ(std::vector<std::wstring>{L"DeviceEnumInfo.SetInterfaceDetail(): "
                                            L"DeviceInterfaceDetail = NULL"},
                  log.Warnings());
    }
}

} // namespace
} // namespace quor::lcl
