#pragma once
// Cuts one connection's bytes into commands, print data and firmware blocks, by the delimiting
// rule of engine.h, and hands each on as it completes. Keeps nothing of a connection but the
// part it is still collecting.
#include "sim/frames.h"

#include <cstddef>
#include <cstdint>

namespace tp7xx::sim {

class FrameParser {
public:
    // What becomes of each piece; called in arrival order.
    class Handler {
    public:
        // A complete command (never NotACommand or Incomplete); answers its reply bytes.
        virtual Bytes Command(FrameKind kind, const Bytes& frame) = 0;
        // A firmware block's header, before its data.
        virtual void FirmwareHeader(const FirmwareBlock& block) = 0;
        // A block whose data is all there, or, at the end of the connection, what arrived of it.
        virtual void FirmwareData(FirmwareBlock block) = 0;
        // Print data that ended, never empty.
        virtual void PrintData(Bytes data) = 0;
        // The 1B 51 that ended print data, right after it.
        virtual void EndOfPrintData() = 0;
        // The start of a command the connection ended in.
        virtual void IncompleteFrame(const Bytes& frame) = 0;

    protected:
        ~Handler() = default;
    };

    // Takes bytes in; the replies of the commands they complete are appended to `reply`. True
    // when an end of exchange was among them.
    bool Take(const std::uint8_t* data, std::size_t size, Handler& handler, Bytes& reply);
    // The connection has ended: what it was collecting is handed on as it stands.
    void Finish(Handler& handler);

    // Bytes the frame being collected still needs: a firmware block's missing data, 1 for a
    // command begun (its length shows as it comes in); 0 between frames and in print data, which
    // only 1B 51 or the end of the connection ends.
    std::size_t MissingBytes() const;
    // Right after a block of a framed length: a zero that comes next is the block's framing byte.
    bool AwaitsFramingZero() const { return skipFramingZero; }

private:
    enum class Mode { Command, FirmwareData, PrintData };

    std::size_t TakeFirmwareData(const std::uint8_t* data, std::size_t size, Handler& handler);
    void FinishFirmwareBlock(Handler& handler);
    bool PrintDataEnded() const;
    void FinishPrintData(Handler& handler);

    Mode mode = Mode::Command;
    Bytes pending;       // bytes of the command being collected
    FirmwareBlock block; // the firmware block being collected
    bool skipFramingZero = false;
    Bytes printData;
};

} // namespace tp7xx::sim
