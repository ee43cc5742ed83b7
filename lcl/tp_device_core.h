#pragma once
// What both device classes do the same way: every command goes out through WriteData, every
// reply comes in through ReadData, and the protocol's pauses and the reply's deadline run on
// Clock(). Each class names itself in the error sources.
//
// A progress callback is for the one write it was registered for: after a complete write it is
// deregistered, so it never reports the frames that follow (the end of the exchange, the next
// status request). A write cut short raises before that, leaving the transport as it was.
#include "common/byte_view.h"
#include "common/print_device.h"
#include "lcl/device_exchange.h"
#include "lcl/device_exchange_clock.h"
#include "lcl/tp_commands.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quor::lcl {

class TpDeviceCore {
public:
    virtual ~TpDeviceCore() = default;

    void WriteData(common::ITpPrintDevice& printDevice, const std::vector<std::uint8_t>& bytes)
    {
        WriteFrame(printDevice, bytes, writeSource);
        printDevice.DeregisterWriteProgressCallback();
    }

    // A frame held elsewhere (print data in memory of its own), written in place.
    void WriteData(common::ITpPrintDevice& printDevice, common::ByteView bytes)
    {
        WriteFrame(printDevice, bytes, writeSource);
        printDevice.DeregisterWriteProgressCallback();
    }

    template <std::size_t Length>
    void WriteData(common::ITpPrintDevice& printDevice, const commands::Frame<Length>& frame)
    {
        WriteFrame(printDevice, frame, writeSource);
        printDevice.DeregisterWriteProgressCallback();
    }

    void ReadData(common::ITpPrintDevice& printDevice, std::vector<std::uint8_t>& buffer,
                  std::uint64_t length)
    {
        ReadReply(printDevice, buffer, length, readSource, Clock());
    }

protected:
    // The sources are the class's own "Class::WriteData()" and "Class::ReadData()", literals
    // that outlive every device.
    TpDeviceCore(const wchar_t* writeSource, const wchar_t* readSource)
        : writeSource(writeSource), readSource(readSource)
    {
    }
    TpDeviceCore(const TpDeviceCore&) = default;
    TpDeviceCore& operator=(const TpDeviceCore&) = default;

    // Every fixed pause and the reply's deadline run on this clock.
    virtual ExchangeClock& Clock() { return SystemExchangeClock(); }

private:
    const wchar_t* writeSource;
    const wchar_t* readSource;
};

} // namespace quor::lcl
