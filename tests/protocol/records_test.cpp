/*
 * Feeds hand-made byte blocks to the three record classes and to BuildFirmwareBlockHeader, with no
 * device, lock or wire involved. The record tests place text or code bytes at fixed offsets and
 * compare the decoded fields, including full fields without a NUL and blocks of the wrong length.
 * The header tests go the other way, from length and value to fourteen bytes, up to the largest
 * length the header can carry.
 */
#include "lcl/firmware_block.h"
#include "lcl/firmware_version.h"
#include "lcl/nfc_tag_data.h"
#include "lcl/pbb_configuration.h"

#include "fakes/raised_error.h"

#include "common/unicode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace quor::lcl;
using quor::common::WideToUtf8;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Copies the characters without their NUL, so a text shorter than its field ends only if the bytes
// behind it are already zero. Offset plus length must stay within the vector; nothing checks it.
void Put(Bytes& bytes, std::size_t offset, const char* text)
{
    std::memcpy(bytes.data() + offset, text, std::strlen(text));
}

} // namespace

TEST(NfcTagData, CodeTablesUseTheirMaskedBits)
{
    struct Case {
        std::size_t index;
        std::uint8_t value;
        // A pointer to member lets a single loop check a different field in each row.
        std::wstring NfcTagData::*member;
        const wchar_t* text;
    };
    // Brand reads 0x08 as it reads 0x00, so bit 3 does not count there, while 0x01 has no entry
    // and gives "Undefined". MediaType differs: for it 0x08 is a code without an entry.
    const Case cases[] = {
        {20, 0x00, &NfcTagData::Brand, L"QUOR"},
        {20, 0x08, &NfcTagData::Brand, L"QUOR"},
        {20, 0x01, &NfcTagData::Brand, L"Undefined"},
        {22, 0x17, &NfcTagData::MediaType, L"Time exp."},
        {22, 0x08, &NfcTagData::MediaType, L"Undefined"},
        {22, 0x03, &NfcTagData::MediaType, L"Paper"},
        {22, 0x06, &NfcTagData::MediaType, L"Removable"},
        {23, 0x02, &NfcTagData::MediaForm, L"Card"},
        {23, 0x01, &NfcTagData::MediaForm, L"Die Cut"},
        {23, 0x0B, &NfcTagData::MediaForm, L"Undefined"},
        {24, 0x00, &NfcTagData::LabelColor, L"Clear"},
        {24, 0x15, &NfcTagData::LabelColor, L"Blue"},
        {24, 0x06, &NfcTagData::LabelColor, L"Undefined"},
        {25, 0x01, &NfcTagData::PrintColor, L"Red/Black"},
        {25, 0x08, &NfcTagData::PrintColor, L"Black"},
        {25, 0x02, &NfcTagData::PrintColor, L"Undefined"},
        {55, 0x00, &NfcTagData::CounterMode, L"Counting up from 0x0000"},
        {55, 0x09, &NfcTagData::CounterMode, L"Counting up from 0xffff"},
        {55, 0x02, &NfcTagData::CounterMode, L"Undefined"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "byte " << c.index << " = " << int(c.value));
        // A fresh zeroed tag per row, so no code byte from an earlier row remains.
        Bytes tag(64, 0);
        tag[c.index] = c.value;
        EXPECT_EQ(NfcTagData(tag).*c.member, c.text);
    }
}

TEST(NfcTagData, TextAndCounter)
{
    Bytes tag(64, 0);
    Put(tag, 8, "ROLL-42");
    // The counter is stored low byte first: 0x34 and 0x12 give 0x1234.
    tag[50] = 0x34;
    tag[51] = 0x12;
    const NfcTagData data(tag);
    EXPECT_EQ(data.TagText, L"ROLL-42");
    EXPECT_EQ(data.Counter, 0x1234u);

    // Twelve bytes, 8 to 19, are set to 'n', but the text takes only 8 to 18, hence eleven
    // characters.
    std::fill(tag.begin() + 8, tag.begin() + 20, 'n'); // byte 19 is no part of the text
    EXPECT_EQ(NfcTagData(tag).TagText, std::wstring(11, L'n'));
}

TEST(NfcTagData, InitialValuesUnlessSixtyFourBytes)
{
    // Zeros of full length would decode to real texts, such as a Brand for code 0, so "Unknown"
    // shows that a block one byte short is not decoded at all. It is also distinct from
    // "Undefined", the text for a code without an entry.
    for (const auto& data : {NfcTagData(), NfcTagData(Bytes(63, 0))}) {
        for (const auto* text : {&data.TagText, &data.Brand, &data.MediaType, &data.MediaForm,
                                 &data.LabelColor, &data.PrintColor, &data.CounterMode}) {
            EXPECT_EQ(*text, L"Unknown");
        }
        EXPECT_EQ(data.Counter, 0u);
    }
}

// The fields start at 0, 16, 32 and 34. The first fills its 16 bytes and the third its two, so
// both must end at the field's edge and not run on into "APP 2.1" or "BOOT".
TEST(FirmwareVersion, FourFieldsCutFromTheReply)
{
    Bytes reply(48, 0);
    Put(reply, 0, "0123456789ABCDEF"); // a full field without NUL
    Put(reply, 16, "APP 2.1");
    Put(reply, 32, "R7");
    Put(reply, 34, "BOOT");
    const FirmwareVersion version(reply);
    EXPECT_EQ(version.Text1, L"0123456789ABCDEF");
    EXPECT_EQ(version.Text2, L"APP 2.1");
    EXPECT_EQ(version.Text3, L"R7");
    EXPECT_EQ(version.Text4, L"BOOT");

    // A NUL in the first byte makes the field empty, although "PP 2.1" still stands behind it.
    reply[16] = 0;
    EXPECT_EQ(FirmwareVersion(reply).Text2, L"");
    // One byte short of 48: the text stays empty instead of being cut from what is there.
    EXPECT_EQ(FirmwareVersion(Bytes(47, 'x')).Text1, L"");
}

TEST(PbbConfiguration, TextsMacAndItsText)
{
    // Bytes 13 and 27 hold 'z' and must show nowhere: each text is cut at the separator behind
    // it, also when it fills its field without a NUL.
    struct Case {
        const char* text1;
        const char* text2;
    };
    // "PBB-MODULE-01" and "FW-1.0.3-BETA" are 13 characters long and fill their fields; the rows
    // pair full and short texts.
    const Case cases[] = {
        {"PBB-MODULE-01", "FW 1.0.3"},
        {"PBB-MODULE-01", "FW-1.0.3-BETA"},
        {"PBB", "FW-1.0.3-BETA"},
    };
    const Bytes mac{0x0A, 0x1B, 0xFF, 0x00, 0xC3, 0x07};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text1) + " / " + c.text2);
        // The layout is text in 0 to 12, a separator at 13, text in 14 to 26, a separator at 27
        // and the address in 28 to 33. Both text fields are zeroed so that short texts end there,
        // and the separators keep their 'z'.
        Bytes block(34, 'z');
        std::fill(block.begin(), block.begin() + 13, 0);
        std::fill(block.begin() + 14, block.begin() + 27, 0);
        Put(block, 0, c.text1);
        Put(block, 14, c.text2);
        std::copy(mac.begin(), mac.end(), block.begin() + 28);

        const PbbConfiguration pbb(block);

        EXPECT_EQ(WideToUtf8(pbb.Text1), c.text1);
        EXPECT_EQ(WideToUtf8(pbb.Text2), c.text2);
        EXPECT_EQ(Bytes(pbb.MacAddress.begin(), pbb.MacAddress.end()), mac);
        // Each byte becomes two upper-case digits with its leading zero kept, so 0x0A gives "0A"
        // and 0x00 gives "00".
        EXPECT_EQ(pbb.MacAddressText, L"0A:1B:FF:00:C3:07");
    }

    const PbbConfiguration wrongLength(Bytes(33, 'a'));
    EXPECT_EQ(wrongLength.Text1, L"");
    EXPECT_EQ(wrongLength.MacAddressText, L"");
}

TEST(FirmwareBlockHeader, LengthByteValueAndLength)
{
    struct Case {
        // Wider than the header's four length bytes, so a length that does not fit reaches the
        // check instead of being cut on the way in.
        std::uint64_t blockLength;
        std::uint32_t value;
        std::array<std::uint8_t, 14> header;
    };
    // The third byte is the length plus 8 while that fits: 247 gives 0xFF. From 248 on it is 0,
    // not the low byte of the sum, which for 256 would be 08 and look like an empty block. The
    // last four bytes carry the full length, low byte first, so 300 is 2C 01 00 00.
    const Case cases[] = {
        {0, 0, {0x1B, 0x52, 0x08, 0x01, 0x00, 0xF0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {247, 1, {0x1B, 0x52, 0xFF, 0x01, 0x00, 0xF0, 1, 0, 0, 0, 0xF7, 0, 0, 0}},
        {248, 258, {0x1B, 0x52, 0x00, 0x01, 0x00, 0xF0, 2, 1, 0, 0, 0xF8, 0, 0, 0}},
        {256, 0xA1B2C3D4, {0x1B, 0x52, 0x00, 0x01, 0x00, 0xF0, 0xD4, 0xC3, 0xB2, 0xA1, 0, 1, 0, 0}},
        {300, 7, {0x1B, 0x52, 0x00, 0x01, 0x00, 0xF0, 7, 0, 0, 0, 0x2C, 0x01, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.blockLength);
        EXPECT_EQ(BuildFirmwareBlockHeader(c.blockLength, c.value), c.header);
    }
}

// Checks both sides of the limit: 0xFFFFFFFF still gets a header, while a length beyond it raises
// an error that names both the length and the limit.
TEST(FirmwareBlockHeader, ABlockBeyondThirtyTwoBitsIsRefusedNotCut)
{
    const std::array<std::uint8_t, 14> largest{0x1B, 0x52, 0x00, 0x01, 0x00, 0xF0, 0,
                                               0,    0,    0,    0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(BuildFirmwareBlockHeader(0xFFFFFFFFull, 0), largest);

    // Cut to 32 bits, 4 GiB + 8 would announce a block of 8 bytes.
    const auto raised = tp7xx::test::RaisedBy([] { BuildFirmwareBlockHeader(0x100000008ull, 0); });
    // Stops the test here if nothing was raised, since the next checks dereference the result.
    ASSERT_TRUE(raised);
    EXPECT_EQ(raised->name, L"TPException");
    EXPECT_EQ(raised->message, L"a firmware block of 4294967304 bytes is longer than its header "
                               L"can announce (4294967295 bytes)");
}
