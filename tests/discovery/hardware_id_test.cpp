// Vendor and product IDs read out of hardware and device instance IDs.
#include "lcl/discovery/printers_hardware_id.h"

#include <gtest/gtest.h>

namespace quor::lcl {
namespace {

TEST(ExtractVidAndPidFromHardwareId, ReadsBothIdsInAnyLetterCase)
{
    struct Case {
        const wchar_t* id;
        std::int32_t vid;
        std::int32_t pid;
    };
    const Case cases[] = {
        {L"USB\\VID_2E7A&PID_0720\\5&1A2B3C&0&1", 0x2E7A, 0x0720},
        {L"USB\\VID_2E7A&PID_0721&REV_0100", 0x2E7A, 0x0721},
        {L"usb\\vid_2e7a&pid_0707", 0x2E7A, 0x0707},
        {L"USB\\Vid_04b8&Pid_0E28", 0x04B8, 0x0E28},
        // Digits stop at the first character that is not hexadecimal, and at the end.
        {L"USB\\VID_2E&PID_07", 0x2E, 0x07},
        // A missing marker gives 0 for that ID only; nothing is read from elsewhere.
        {L"USB\\PID_0720\\VID", 0, 0x0720},
        {L"USB\\VID_2E7A", 0x2E7A, 0},
        {L"ROOT\\PRINTER\\0000", 0, 0},
        {L"", 0, 0},
        {L"VID_", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "id " << c.id);
        std::int32_t vid = -1;
        std::int32_t pid = -1;
        ExtractVidAndPidFromHardwareId(c.id, vid, pid);
        EXPECT_EQ(c.vid, vid);
        EXPECT_EQ(c.pid, pid);
    }
}

} // namespace
} // namespace quor::lcl
