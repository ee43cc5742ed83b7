/*
 * Builds a simulated printer's default records byte by byte and edits single fields in them
 * afterwards. The builders start from zeroed arrays, so a byte they don't set stays 0, and
 * PrinterState::Default gathers their results. The setters change the stored bytes in place,
 * masking where a byte holds other bits too, while QueuePrintStates leaves `status` alone and
 * works on copies of it.
 */
#include "sim/printer_state.h"

#include <algorithm>
#include <cstring>

namespace tp7xx::sim {
namespace {

// The whole field is zeroed first, so a shorter text leaves nothing of a longer one before it. A
// text of `width` bytes or more fills the field with no NUL after it. The caller keeps offset +
// width within N.
template <std::size_t N>
void PutText(std::array<std::uint8_t, N>& record, std::size_t offset, std::size_t width,
             const std::string& text)
{
    std::fill_n(record.begin() + offset, width, std::uint8_t{0});
    std::memcpy(record.data() + offset, text.data(), std::min(width, text.size()));
}

// Lowest byte first, whatever the host's byte order: 1842 is 0x0732, so at offset 1 the bytes
// become 32 07 00 00.
template <std::size_t N>
void PutU32(std::array<std::uint8_t, N>& record, std::size_t offset, std::uint32_t value)
{
    for (std::size_t i = 0; i < 4; ++i)
        record[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

StatusRecord DefaultStatus()
{
    StatusRecord status{};
    status[0] = static_cast<std::uint8_t>(PrintState::Idle);
    PutU32(status, 1, 1842); // labels printed
    status[5] = 0x2C;        // 300 (dots per inch)
    status[6] = 0x01;
    status[7] = 1;  // cutter idle
    status[8] = 0;  // no error
    status[9] = 87; // media left, percent
    status[10] = 8; // media present, ok
    PutText(status, 11, 11, "TP720-0421");
    PutU32(status, 23, 56120); // print head distance, mm
    status[27] = 0x64;         // 100
    status[29] = 0x01;         // adapter present, not charging
    status[30] = 0x11;         // battery no error, health good
    status[31] = 42;
    return status;
}

NetworkConfiguration DefaultNetworkConfiguration()
{
    NetworkConfiguration record{};
    record[0] = 0x01; // DHCP on
    const std::uint8_t address[] = {192, 168, 1, 50, 255, 255, 255, 0, 192, 168, 1, 1};
    std::copy(std::begin(address), std::end(address), record.begin() + 1);
    PutText(record, 13, 32, "TP720-0421"); // host name
    record[45] = 0x23;                     // port 9100, little-endian
    record[46] = 0x8C;
    return record;
}

FirmwareVersionRecord DefaultFirmwareVersion()
{
    FirmwareVersionRecord record{};
    PutText(record, 0, 16, "TP7xx-FW 1.04.2");
    PutText(record, 16, 16, "2024-03-18");
    // Two characters fill this two-byte field, so no NUL ends it and a reader has to go by the
    // width.
    PutText(record, 32, 2, "A3");
    PutText(record, 34, 14, "BOOT 0.9.1");
    return record;
}

PbbBlock DefaultPbbBlock()
{
    PbbBlock block{};
    PutText(block, 0, 13, "PBB-720");
    PutText(block, 14, 13, "PBB-FW 2.1.0");
    const std::uint8_t mac[] = {0x00, 0x1B, 0x7A, 0x0C, 0x3D, 0x4E};
    std::copy(std::begin(mac), std::end(mac), block.begin() + 28);
    return block;
}

NfcTag DefaultNfcTag()
{
    NfcTag tag{};
    PutText(tag, 0, 8, "QT7-0001"); // tag serial, not decoded
    PutText(tag, 8, 11, "QUOR 62x29");
    tag[20] = 0;    // brand QUOR
    tag[22] = 3;    // paper
    tag[23] = 1;    // die cut
    tag[24] = 1;    // white
    tag[25] = 0;    // black
    tag[50] = 0xF4; // counter 500
    tag[51] = 0x01;
    tag[55] = 0; // counting up from 0x0000
    return tag;
}

} // namespace

PrinterState PrinterState::Default()
{
    PrinterState state;
    state.status = DefaultStatus();
    state.networkConfiguration = DefaultNetworkConfiguration();
    state.firmwareVersion = DefaultFirmwareVersion();
    state.pbbBlock = DefaultPbbBlock();
    state.nfcTag = DefaultNfcTag();
    state.density = 8;
    return state;
}

void PrinterState::SetPrintState(PrintState state)
{
    // Bits 3-7 are kept: a byte of 0x0A set to Busy (4) becomes 0x0C.
    status[0] = static_cast<std::uint8_t>((status[0] & 0xF8) | static_cast<std::uint8_t>(state));
}

// A raw byte with 5 to 7 in these bits gives a PrintState that has no enumerator.
PrintState PrinterState::GetPrintState() const { return static_cast<PrintState>(status[0] & 0x07); }

void PrinterState::SetMedia(std::uint8_t code)
{
    // Masking the code keeps it from spilling into bits 4-7: 0x18 is stored as 8.
    status[10] = static_cast<std::uint8_t>((status[10] & 0xF0) | (code & 0x0F));
}

void PrinterState::SetBattery(std::uint8_t code)
{
    status[30] = static_cast<std::uint8_t>((status[30] & 0xF8) | (code & 0x07));
}

void PrinterState::SetFirmwareText(const std::string& text)
{
    PutText(firmwareVersion, 0, 16, text);
}

void PrinterState::SetTagText(const std::string& text) { PutText(nfcTag, 8, 11, text); }

void PrinterState::QueuePrintStates(std::initializer_list<PrintState> states)
{
    for (PrintState state : states) {
        // Copied at the time of the call, so a later SetMedia or SetBattery doesn't reach records
        // already queued. With status byte 0 at 0, {Printing, Idle} appends records whose byte 0
        // is 1, then 0.
        StatusRecord record = status;
        record[0] =
            static_cast<std::uint8_t>((record[0] & 0xF8) | static_cast<std::uint8_t>(state));
        statusQueue.push_back(record);
    }
}

} // namespace tp7xx::sim
