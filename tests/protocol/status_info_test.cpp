/*
 * Builds status records by hand, decodes them through the StatusInfo constructor and compares the
 * public fields with values written out here. The tables start from a 32-byte record of zeros and
 * set a single byte, so a wrong text points at that byte and its mask. A record of another length
 * must leave the fields at their initial values, which one helper lists. Some of those differ from
 * what a zero record decodes to, so a skipped decode cannot pass for a real one.
 */
#include "lcl/status_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using quor::lcl::StatusInfo;
using Bytes = std::vector<std::uint8_t>;

namespace {

// The index must be below 32, since operator[] does not check it.
Bytes RecordWith(std::size_t index, std::uint8_t value)
{
    Bytes record(32, 0);
    record[index] = value;
    return record;
}

// The print state NotReady, the 100 in value9 and the 0xFFFF in value31 are what set an undecoded
// object apart. A decoded zero record gives Idle, 0 and 0 there.
void ExpectInitialValues(const StatusInfo& status)
{
    EXPECT_EQ(status.printState, StatusInfo::NotReady);
    for (const auto* text :
         {&status.printStateText, &status.cutterStatusText, &status.errorStatusText,
          &status.mediaStatusText, &status.text11to21, &status.chargingAdapterText,
          &status.chargingStatusText, &status.batteryStatusText, &status.batteryHealthText}) {
        EXPECT_EQ(*text, L"unknown");
    }
    EXPECT_EQ(status.value1to4, 0u);
    EXPECT_EQ(status.value5to6, 0u);
    EXPECT_EQ(status.value9, 100);
    EXPECT_EQ(status.value23to26, 0u);
    EXPECT_EQ(status.value27to28, 0u);
    EXPECT_EQ(status.value31, 0xFFFF);
}

} // namespace

TEST(StatusInfo, RepliesOfAnotherLengthKeepEveryInitialValue)
{
    // 31 and 33 lie on either side of the accepted 32, and 64 is a whole multiple of it. The bytes
    // are zero, so a decoder that ran anyway would give Idle and fail the check.
    for (const std::size_t length : {0u, 31u, 33u, 64u}) {
        SCOPED_TRACE(length);
        ExpectInitialValues(StatusInfo(Bytes(length, 0)));
    }
}

TEST(StatusInfo, AllZeroRecord)
{
    const StatusInfo status(Bytes(32, 0));
    EXPECT_EQ(status.printState, StatusInfo::Idle);
    EXPECT_EQ(status.printStateText, L"idle");
    EXPECT_EQ(status.cutterStatusText, L"no cutter present");
    EXPECT_EQ(status.errorStatusText, L"no error");
    EXPECT_EQ(status.value9, 0);
    // Zero has no text of its own for the media, the charging adapter and the battery, so these
    // read as unknown even though the record was decoded. For the cutter, the error and the
    // charging status zero is a known code.
    EXPECT_EQ(status.mediaStatusText, L"unknown");
    EXPECT_EQ(status.text11to21, L"");
    EXPECT_EQ(status.chargingAdapterText, L"unknown");
    EXPECT_EQ(status.chargingStatusText, L"not charging");
    EXPECT_EQ(status.batteryStatusText, L"unknown");
    EXPECT_EQ(status.batteryHealthText, L"unknown");
    EXPECT_EQ(status.value31, 0);
}

TEST(StatusInfo, PrintStateUsesBitsZeroToTwoOnly)
{
    struct Case {
        std::uint8_t byte0;
        std::int32_t state;
        const wchar_t* text;
    };
    // 0x08 has only bit 3 set, so its low three bits are 0 and it is idle; 0xF9 is 1111 1001,
    // whose low three bits are 1, so it is printing. Codes 2, 3, 4, 5 and 7 share NotReady, and
    // only the text tells error, cancel and busy apart.
    const Case cases[] = {
        {0x00, StatusInfo::Idle, L"idle"},         {0x01, StatusInfo::Printing, L"printing"},
        {0x02, StatusInfo::NotReady, L"error"},    {0x03, StatusInfo::NotReady, L"cancel"},
        {0x04, StatusInfo::NotReady, L"busy"},     {0x05, StatusInfo::NotReady, L"unknown"},
        {0x07, StatusInfo::NotReady, L"unknown"},  {0x08, StatusInfo::Idle, L"idle"},
        {0xF9, StatusInfo::Printing, L"printing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.byte0);
        const StatusInfo status(RecordWith(0, c.byte0));
        EXPECT_EQ(status.printState, c.state);
        EXPECT_EQ(status.printStateText, c.text);
    }
}

TEST(StatusInfo, EnumeratedFieldsAndTheirMasks)
{
    struct Case {
        std::size_t index;
        std::uint8_t value;
        // A pointer to member lets one table check different text fields, also two fields decoded
        // from the same byte.
        std::wstring StatusInfo::*member;
        const wchar_t* text;
    };
    // Bytes 29 and 30 each carry two fields. 0x31 in byte 29 is 1 in the low half, adapter
    // present, and 3 in the high half, charging error. 0x1A in byte 30 is 010 in its low three
    // bits, low, and 1 in the high half, Good. 0x03 in byte 8 is unknown although bit 0 is set, so
    // the error code is not a test of that bit alone.
    const Case cases[] = {
        {7, 0x04, &StatusInfo::cutterStatusText, L"cutter jam"},
        {7, 0xFB, &StatusInfo::cutterStatusText, L"cleaning"},
        {7, 0x05, &StatusInfo::cutterStatusText, L"unknown"},
        {8, 0x01, &StatusInfo::errorStatusText, L"overheated"},
        {8, 0x02, &StatusInfo::errorStatusText, L"unknown"},
        {8, 0x03, &StatusInfo::errorStatusText, L"unknown"},
        {10, 0x01, &StatusInfo::mediaStatusText, L"bay open - media presence unknown"},
        {10, 0x08, &StatusInfo::mediaStatusText, L"media presence - ok"},
        {10, 0x3A, &StatusInfo::mediaStatusText, L"media presence - counterfeit media"},
        {10, 0x0B, &StatusInfo::mediaStatusText, L"unknown"},
        {29, 0x02, &StatusInfo::chargingAdapterText, L"unknown"},
        {29, 0x02, &StatusInfo::chargingStatusText, L"not charging"},
        {29, 0x31, &StatusInfo::chargingAdapterText, L"charging adapter present"},
        {29, 0x31, &StatusInfo::chargingStatusText, L"charging error"},
        {29, 0x23, &StatusInfo::chargingAdapterText, L"charging adapter not present"},
        {29, 0x23, &StatusInfo::chargingStatusText, L"trickle charging"},
        {29, 0x40, &StatusInfo::chargingStatusText, L"unknown"},
        {30, 0x24, &StatusInfo::batteryStatusText, L"empty"},
        {30, 0x24, &StatusInfo::batteryHealthText, L"mid-life"},
        {30, 0x4F, &StatusInfo::batteryStatusText, L"unknown"},
        {30, 0x4F, &StatusInfo::batteryHealthText, L"unknown"},
        {30, 0x1A, &StatusInfo::batteryStatusText, L"low"},
        {30, 0x1A, &StatusInfo::batteryHealthText, L"Good"},
        {30, 0x33, &StatusInfo::batteryHealthText, L"needs replacement"},
    };
    for (const auto& c : cases) {
        // The cast to int makes the message show a number; a uint8_t would be streamed as a
        // character.
        SCOPED_TRACE(testing::Message() << "byte " << c.index << " = " << int(c.value));
        const StatusInfo status(RecordWith(c.index, c.value));
        EXPECT_EQ(status.*c.member, c.text);
    }
}

TEST(StatusInfo, NumbersAreLittleEndian)
{
    Bytes record(32, 0);
    // Setting just the outer bytes of 1 to 4 pins both ends of the number: byte 1 is the lowest
    // and byte 4 the highest, which gives 0x80000001.
    record[1] = 0x01;
    record[4] = 0x80;
    record[5] = 0x34;
    record[6] = 0x12;
    record[9] = 0xFE;
    record[23] = 0x78;
    record[24] = 0x56;
    record[25] = 0x34;
    record[26] = 0x12;
    record[27] = 0xCD;
    record[28] = 0xAB;
    record[31] = 0xFF;
    const StatusInfo status(record);
    EXPECT_EQ(status.value1to4, 0x80000001u);
    EXPECT_EQ(status.value5to6, 0x1234u);
    EXPECT_EQ(status.value9, 0xFE);
    EXPECT_EQ(status.value23to26, 0x12345678u);
    EXPECT_EQ(status.value27to28, 0xABCDu);
    // One byte of 0xFF must widen to 0x00FF, which also keeps it distinct from the initial 0xFFFF.
    EXPECT_EQ(status.value31, 0x00FF);
}

TEST(StatusInfo, TextEndsAtTheFirstZeroOrAfterByte21)
{
    Bytes record(32, 0);
    const char* text = "AB12";
    // The terminator is not copied; byte 15 is still zero from the fill and ends the text after
    // four characters.
    std::copy(text, text + 4, record.begin() + 11);
    EXPECT_EQ(StatusInfo(record).text11to21, L"AB12");

    // With no zero left in the range, the length has to come from the field's bounds: 21 - 11 + 1
    // = 11 characters, out of twelve bytes filled.
    std::fill(record.begin() + 11, record.begin() + 23, 'x'); // byte 22 too: not part of it
    EXPECT_EQ(StatusInfo(record).text11to21, L"xxxxxxxxxxx");
}
