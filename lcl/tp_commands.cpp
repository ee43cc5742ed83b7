#include "lcl/tp_commands.h"

#include <algorithm>
#include <iterator>

namespace quor::lcl::commands {

Frame<2> EndOfExchange() { return {Esc, 0x51}; }

Frame<6> ReadNetworkConfiguration() { return {Esc, 0x57, 0x04, 0x00, 0x00, 0x70}; }

std::vector<std::uint8_t> WriteNetworkConfiguration(const std::vector<std::uint8_t>& record)
{
    static constexpr std::uint8_t Header[] = {Esc, 0x57, 0x41, 0x01, 0x00, 0x70};
    // The record's length is not checked here; with the 61 bytes TpDevice insists on, the frame
    // has 67.
    std::vector<std::uint8_t> frame(sizeof(Header) + record.size());
    std::copy(std::begin(Header), std::end(Header), frame.begin());
    std::copy(record.begin(), record.end(), frame.begin() + sizeof(Header));
    return frame;
}

Frame<2> ReadNfcTag() { return {Esc, 0x55}; }

Frame<2> ReadFirmwareVersion() { return {Esc, 0x56}; }

Frame<6> ReadPbbConfiguration() { return {Esc, 0x57, 0x04, 0x00, 0x01, 0x70}; }

Frame<3> SetPrintDensity(std::uint16_t density)
{
    // The printer takes one byte; the upper half of the argument is dropped unchecked.
    return {Esc, 0x43, static_cast<std::uint8_t>(density & 0xFF)};
}

} // namespace quor::lcl::commands
