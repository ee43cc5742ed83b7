#pragma once
// Writing one command and collecting one fixed-length reply: the two steps every exchange of
// both device classes is made of, and the readiness steps both classes share. The device classes
// name themselves in the error sources.
#include "common/byte_view.h"
#include "common/print_device.h"
#include "lcl/device_exchange_clock.h"
#include "lcl/status_info.h"
#include "lcl/tp_commands.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quor::lcl {

// Raises TPException "could not write N bytes; only M bytes were written" with `source` when
// the transport reports fewer bytes than the frame holds.
void CheckWritten(std::uint64_t written, std::uint64_t length, const wchar_t* source);

// Writes one frame through the transport's framed write and checks the count.
void WriteFrame(common::ITpPrintDevice& printDevice, const std::vector<std::uint8_t>& frame,
                const wchar_t* source);
// The same for a frame held elsewhere (print data in memory of its own), written in place.
void WriteFrame(common::ITpPrintDevice& printDevice, common::ByteView frame, const wchar_t* source);

// The same for a command of fixed length, straight from the stack. Such a command is never a
// whole number of packets long, so the transport's framing would pass it on unchanged anyway.
template <std::size_t Length>
void WriteFrame(common::ITpPrintDevice& printDevice, const commands::Frame<Length>& frame,
                const wchar_t* source)
{
    static_assert(Length % common::PrintDeviceBase::PacketSize != 0,
                  "a whole number of packets needs the transport's framing byte");
    CheckWritten(printDevice.WriteBytes(frame.data(), Length), Length, source);
}

// Replaces `buffer` with exactly `length` bytes, asking the transport each round for the
// missing count only. Raises PrintDeviceReadException with `source` when the reply is not
// complete ReplyTimeoutMs after the call began, by `clock`; reads that bring nothing are
// retried after a short pause, so a transport that keeps completing empty cannot spin the
// caller's thread.
void ReadReply(common::ITpPrintDevice& printDevice, std::vector<std::uint8_t>& buffer,
               std::uint64_t length, const wchar_t* source,
               ExchangeClock& clock = SystemExchangeClock());

// The status request with `argument` and its 32-byte reply, through the device's own WriteData
// and ReadData.
template <class Device>
std::vector<std::uint8_t> RequestStatus(Device& device, common::ITpPrintDevice& printDevice,
                                        std::uint8_t argument)
{
    device.WriteData(printDevice, commands::StatusRequest(argument));
    std::vector<std::uint8_t> reply;
    device.ReadData(printDevice, reply, commands::StatusReplyLength);
    return reply;
}

// The device's IsIdle and, when it fails, a pause with the lock held and IsIdle once more.
template <class Device>
bool IsIdleAfterOneRetry(Device& device, common::ITpPrintDevice& printDevice, ExchangeClock& clock,
                         std::uint32_t pauseMs)
{
    if (device.IsIdle(printDevice)) {
        return true;
    }
    clock.Pause(pauseMs);
    return device.IsIdle(printDevice);
}

// Print data for a printer that is idle, also after one pause: the data (a vector or a view of
// bytes held elsewhere), then the end of the exchange. False when it is not idle; nothing is sent
// then.
template <class Device, class Data>
bool SendPrintDataWhenIdle(Device& device, common::ITpPrintDevice& printDevice,
                           ExchangeClock& clock, std::uint32_t pauseMs, const Data& data)
{
    if (!IsIdleAfterOneRetry(device, printDevice, clock, pauseMs)) {
        return false;
    }
    device.WriteData(printDevice, data);
    device.EndExchange(printDevice);
    return true;
}

} // namespace quor::lcl
