#include "common/print_device.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace quor::common {
namespace {

// Room for the part of a frame after its last whole chunk, and its zero byte: the USB chunk.
constexpr std::uint64_t TailRoom = 4096;

} // namespace

PrintDeviceBase::PrintDeviceBase(std::wstring devicePath) : devicePath(std::move(devicePath)) {}

const std::wstring& PrintDeviceBase::GetDevicePath() const { return devicePath; }

std::uint64_t PrintDeviceBase::Write(const std::vector<std::uint8_t>& data)
{
    return WriteFramed(data);
}

std::uint64_t PrintDeviceBase::WriteView(ByteView frame) { return WriteFramed(frame); }

std::uint64_t PrintDeviceBase::WriteFramed(ByteView frame)
{
    if (frame.empty()) {
        return 0;
    }
    if (frame.size() % PacketSize != 0) {
        return WriteBytes(frame.data(), frame.size());
    }
    return WriteWithTrailingZero(frame.data(), frame.size());
}

std::uint64_t PrintDeviceBase::WriteWithTrailingZero(const std::uint8_t* frame, std::uint64_t size)
{
    const std::uint64_t chunk = GetBufferChunkSize();
    const std::uint64_t head = chunk != 0 && chunk <= TailRoom ? size / chunk * chunk : size;
    if (head != 0) {
        const std::uint64_t written = WriteBytes(frame, head);
        if (written < head) {
            return written;
        }
    }
    std::uint8_t tail[TailRoom + 1];
    const std::uint64_t tailSize = size - head;
    std::memcpy(tail, frame + head, tailSize);
    tail[tailSize] = 0x00;
    const std::uint64_t written = WriteBytes(tail, tailSize + 1);
    if (written > tailSize) {
        return size;
    }
    // The printer sees where the frame ends only by its zero byte: without it the frame is not
    // whole, even when all of its own bytes went out.
    return std::min(head + written, size - 1);
}

std::vector<std::uint8_t> PrintDeviceBase::Read(std::uint64_t bufSize)
{
    if (pendingBegin == pendingEnd) {
        const std::uint64_t received = ReadBytes(pending, RawReadSize);
        pendingBegin = 0;
        pendingEnd = std::min(received, RawReadSize);
    }
    const std::uint64_t count = std::min(bufSize, pendingEnd - pendingBegin);
    const std::uint8_t* first = pending + pendingBegin;
    pendingBegin += count;
    return std::vector<std::uint8_t>(first, first + count);
}

PrintDeviceBase::Clock::time_point PrintDeviceBase::Now() const { return Clock::now(); }

void PrintDeviceBase::StartReply()
{
    replyDeadline = DeadlineIn(ReplyTimeoutMs);
    replyStarted = true;
}

PrintDeviceBase::Clock::time_point PrintDeviceBase::ReplyDeadline()
{
    if (!replyStarted) {
        StartReply();
    }
    return replyDeadline;
}

PrintDeviceBase::Clock::time_point PrintDeviceBase::DeadlineIn(std::uint32_t milliseconds) const
{
    return Now() + std::chrono::milliseconds(milliseconds);
}

std::uint32_t PrintDeviceBase::MillisecondsUntil(Clock::time_point deadline) const
{
    const Clock::duration left = deadline - Now();
    if (left <= Clock::duration::zero()) {
        return 0;
    }
    // Capped below the systems' "wait forever" values.
    const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return static_cast<std::uint32_t>(std::min<std::int64_t>(milliseconds, INT_MAX));
}

} // namespace quor::common
