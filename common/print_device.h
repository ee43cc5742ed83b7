#pragma once
// The byte channel to one printer. Device objects see USB and TCP only through ITpPrintDevice;
// PrintDeviceBase holds what both have in common: the framed write, the buffered read and the
// time a reply may take.
#include "common/byte_view.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quor::common {

// A transport is open from its constructor on (a constructor that cannot open raises
// PrintDeviceConnectionException and leaves nothing open) and closes in its destructor, which
// never raises. One thread uses it at a time. Failures raise, and bytes that went out before a
// failure stay sent: PrintDeviceWriteException for writes, PrintDeviceReadException for reads.
//
// Every completed write starts the reply's time: the bytes the reads that follow it ask for must
// have arrived within 10000 ms of the write's last byte, however many reads collect them, or the
// read that runs out of time raises. A read with no write before it on the object starts that
// time itself.
class ITpPrintDevice {
public:
    // Writes one frame; a frame whose length is a whole multiple of 64 is followed by one 0x00
    // on the wire. Returns data.size() when the whole frame went out; anything else is a short
    // write (TCP never sends a one-byte frame and returns 0 for it). An empty frame writes
    // nothing and returns 0.
    virtual std::uint64_t Write(const std::vector<std::uint8_t>& data) = 0;
    // Bytes of the reply, never more than bufSize. USB hands out one raw read of 64 bytes piece
    // by piece, keeping what was not asked for, so it may return fewer than asked; TCP returns
    // exactly bufSize. Empty only for bufSize 0.
    virtual std::vector<std::uint8_t> Read(std::uint64_t bufSize) = 0;
    // Sends the bytes as they are and returns how many went out: USB all of them, in chunks of
    // GetBufferChunkSize() with the progress callback before each; TCP all of them, or 0 for a
    // null buffer or fewer than 2 bytes.
    virtual std::uint64_t WriteBytes(const std::uint8_t* buffer, std::uint64_t bufSize) = 0;
    // One transfer into the buffer within the reply's time: 1 to bufSize bytes (TCP always
    // bufSize), 0 only when bufSize is 0. It waits while nothing has arrived, and raises when the
    // reply's time runs out first.
    virtual std::uint64_t ReadBytes(std::uint8_t* buffer, std::uint64_t bufSize) = 0;
    // Replaces the callback called before each chunk of a write; it runs on the writing thread
    // while no request is outstanding.
    virtual void RegisterWriteProgressCallback(std::function<void()> callback) = 0;
    virtual void DeregisterWriteProgressCallback() = 0;
    // The most bytes one write request carries. 0: writes are not chunked, and progress callbacks
    // are accepted and never called.
    virtual std::uint64_t GetBufferChunkSize() const = 0;
    virtual ~ITpPrintDevice() = default;

    // Write, for a frame held elsewhere than in a vector (print data read into memory of its
    // own, a C caller's block): the same framing and count, and the transports send the frame
    // in place. A channel that takes frames as vectors only (a test's stand-in) gets a copy.
    virtual std::uint64_t WriteView(ByteView frame)
    {
        return Write(std::vector<std::uint8_t>(frame.begin(), frame.end()));
    }
};

class PrintDeviceBase : public ITpPrintDevice {
public:
    // Size of the printer's USB packet; a frame of a whole multiple of it is followed by one
    // zero byte so that the printer sees where it ends.
    static constexpr std::uint64_t PacketSize = 64;
    // Every raw read asks for one packet, whatever the caller wants.
    static constexpr std::uint64_t RawReadSize = 64;
    // The time from a request's last byte until its reply must be complete.
    static constexpr std::uint32_t ReplyTimeoutMs = 10000;
    // The time a transport that connects (TCP) has to reach its printer, and each wait of a
    // write for the printer to take bytes.
    static constexpr std::uint32_t ConnectTimeoutMs = 10000;

    explicit PrintDeviceBase(std::wstring devicePath);

    const std::wstring& GetDevicePath() const;

    // Returns the length of the caller's frame when the whole frame (and its framing byte) went
    // out; otherwise how many of the frame's bytes did. The frame is never copied whole.
    std::uint64_t Write(const std::vector<std::uint8_t>& data) override;
    std::uint64_t WriteView(ByteView frame) override;
    // At most one raw read of 64 bytes; returns at most bufSize bytes, keeping the rest for the
    // next Read on this object.
    std::vector<std::uint8_t> Read(std::uint64_t bufSize) override;

protected:
    using Clock = std::chrono::steady_clock;

    // The framed write both Write and WriteView make.
    std::uint64_t WriteFramed(ByteView frame);

    // Writes the frame and one zero byte behind it and returns how many of the frame's bytes went
    // out. This one hands WriteBytes the frame's whole chunks in place and copies only the rest,
    // with the zero byte, so that a chunked transport cuts the chunks it would cut for one buffer
    // of frame and zero byte. A transport that can send two buffers in one call does so instead.
    virtual std::uint64_t WriteWithTrailingZero(const std::uint8_t* frame, std::uint64_t size);

    // The transports' clock; a test may stand in a clock of its own to show a bound without
    // waiting for it.
    virtual Clock::time_point Now() const;
    // A transport calls this when a write has completed: the reply's time starts.
    void StartReply();
    // When the reply being read must be complete; starts the reply's time if no write has.
    Clock::time_point ReplyDeadline();
    // Now() + milliseconds.
    Clock::time_point DeadlineIn(std::uint32_t milliseconds) const;
    // What is left until the deadline, rounded up to whole milliseconds so that a wait never
    // wakes just before it; 0 once it has passed.
    std::uint32_t MillisecondsUntil(Clock::time_point deadline) const;

private:
    const std::wstring devicePath;
    // Bytes of the last raw read that no Read has handed out yet: pending[pendingBegin,
    // pendingEnd).
    std::uint8_t pending[RawReadSize] = {};
    std::uint64_t pendingBegin = 0;
    std::uint64_t pendingEnd = 0;
    bool replyStarted = false;
    Clock::time_point replyDeadline;
};

} // namespace quor::common
