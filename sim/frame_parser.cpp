/*
 * Cuts a connection's byte stream into commands, firmware blocks and print data and reports each
 * to a Handler. Take is a state machine over three modes whose state outlives the call, so a frame
 * may arrive in pieces of any size. Finish must be called at the end of the connection to hand on
 * whatever is still open.
 */
#include "sim/frame_parser.h"

#include <algorithm>
#include <utility>

namespace tp7xx::sim {

bool FrameParser::Take(const std::uint8_t* data, std::size_t size, Handler& handler, Bytes& reply)
{
    bool endOfExchange = false;
    std::size_t pos = 0;
    while (pos < size) {
        if (mode == Mode::PrintData) {
            // No command is looked for inside print data; only its last two bytes are checked,
            // after the loop.
            printData.insert(printData.end(), data + pos, data + size);
            break;
        }
        if (mode == Mode::FirmwareData) {
            pos += TakeFirmwareData(data + pos, size - pos, handler);
            continue;
        }
        const std::uint8_t byte = data[pos++];
        // Applies to the one byte behind a framed block, even if it arrives in a later call. Any
        // other value is the first byte of the next command.
        if (skipFramingZero) {
            skipFramingZero = false;
            if (byte == 0x00)
                continue;
        }
        pending.push_back(byte);
        const FrameKind kind = Classify(pending);
        if (kind == FrameKind::Incomplete)
            continue;
        if (kind == FrameKind::NotACommand) {
            mode = Mode::PrintData;
            // The bytes held back as a possible command belong to the data, so all of them move
            // over.
            printData = std::move(pending);
            pending.clear();
            continue;
        }
        Bytes frame = std::move(pending);
        pending.clear();
        if (kind == FrameKind::FirmwareHeader) {
            block = ReadFirmwareHeader(frame);
            handler.FirmwareHeader(block);
            mode = Mode::FirmwareData;
            // No data byte will come to finish an empty block, so it is finished here.
            if (block.declaredLength == 0)
                FinishFirmwareBlock(handler);
            continue;
        }
        endOfExchange = endOfExchange || kind == FrameKind::EndOfExchange;
        const Bytes answer = handler.Command(kind, frame);
        reply.insert(reply.end(), answer.begin(), answer.end());
    }
    // Looks at the collected data, so 1B and 51 are recognised even when they arrive in two calls.
    if (PrintDataEnded()) {
        FinishPrintData(handler);
        endOfExchange = true;
    }
    return endOfExchange;
}

void FrameParser::Finish(Handler& handler)
{
    if (mode == Mode::PrintData)
        FinishPrintData(handler);
    if (mode == Mode::FirmwareData) {
        // Cut short: what arrived is handed on, so a test sees the shortfall.
        handler.FirmwareData(std::move(block));
        block = FirmwareBlock{};
        mode = Mode::Command;
    }
    if (!pending.empty())
        handler.IncompleteFrame(pending);
    pending.clear();
}

std::size_t FrameParser::MissingBytes() const
{
    if (mode == Mode::FirmwareData)
        return block.declaredLength - block.data.size();
    // For a begun command 1 is only a lower bound, and print data has no known length, so it gives
    // 0.
    return mode == Mode::Command && !pending.empty() ? 1 : 0;
}

// Takes bytes into the firmware block being collected; returns how many it used.
std::size_t FrameParser::TakeFirmwareData(const std::uint8_t* data, std::size_t size,
                                          Handler& handler)
{
    const std::size_t missing = block.declaredLength - block.data.size();
    // With 10 bytes missing and 30 at hand, 10 are used and Take parses the other 20 as what
    // follows.
    const std::size_t used = std::min(missing, size);
    block.data.insert(block.data.end(), data, data + used);
    if (block.data.size() == block.declaredLength)
        FinishFirmwareBlock(handler);
    return used;
}

void FrameParser::FinishFirmwareBlock(Handler& handler)
{
    // Read before the move below empties the block.
    skipFramingZero = IsFramedLength(block.data.size());
    handler.FirmwareData(std::move(block));
    block = FirmwareBlock{};
    mode = Mode::Command;
}

// Print data followed by 1B 51 as the last bytes that have arrived: the end of exchange the
// library sends behind its data.
bool FrameParser::PrintDataEnded() const
{
    return mode == Mode::PrintData && printData.size() >= 2 &&
           printData[printData.size() - 2] == Esc && printData.back() == 'Q';
}

void FrameParser::FinishPrintData(Handler& handler)
{
    // Remembered, because the resize removes the very bytes this test looks at.
    const bool ended = PrintDataEnded();
    if (ended)
        printData.resize(printData.size() - 2);
    // 64 data bytes and a 0x00 make 65: 65 - 1 is a framed length, so the zero is dropped. A lone
    // 0x00 stays data.
    if (printData.size() > 1 && IsFramedLength(printData.size() - 1) && printData.back() == 0x00)
        printData.pop_back();
    if (!printData.empty())
        handler.PrintData(std::move(printData));
    if (ended)
        handler.EndOfPrintData();
    printData.clear();
    mode = Mode::Command;
}

} // namespace tp7xx::sim
