#pragma once
// The transport for a printer on the network: one TCP connection to the printer's raw port (9100
// unless the caller names another), opened in the constructor from a numeric address text and
// closed in the destructor.
//
// Every wait is bounded: the connect by 10000 ms, a send by 10000 ms in which the printer takes
// no byte, and a reply by 10000 ms from the write before it (see ITpPrintDevice), however many
// receive calls it takes. A printer that accepts and then never answers, or drips its reply,
// must not hold the host's thread. Replies are read to their exact length; a printer that hangs
// up in the middle of one raises a read error instead of handing on a record padded with zeros.
#include "common/print_device.h"
#include "common/socket_layer.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quor::common {

class TcpPrintDevice : public PrintDeviceBase {
public:
    static constexpr std::uint16_t PrinterPort = 9100;
    // Bound of the connect, and of each wait for the printer to take bytes.
    static constexpr std::uint32_t TimeoutMs = ConnectTimeoutMs;

    // The address is a numeric one as sockets::ParseNumericAddress reads it (a text with a colon
    // is IPv6, any other IPv4). Raises PrintDeviceConnectionException when the text is no such
    // address (without connecting anywhere), or when the printer cannot be reached in time.
    explicit TcpPrintDevice(const std::wstring& ipAddress);
    // The same on another port, for printers and simulators behind a forwarded or configured
    // port. Port 0 names no listener and is refused the same way as a rejected address.
    TcpPrintDevice(const std::wstring& ipAddress, std::uint16_t port);
    TcpPrintDevice(const TcpPrintDevice&) = delete;
    TcpPrintDevice& operator=(const TcpPrintDevice&) = delete;

    // Exactly bufSize bytes, or PrintDeviceReadException. The base's pending input is not used.
    std::vector<std::uint8_t> Read(std::uint64_t bufSize) override;
    // Sends every byte and returns bufSize, or raises PrintDeviceWriteException. A null buffer
    // or fewer than 2 bytes send nothing and return 0.
    std::uint64_t WriteBytes(const std::uint8_t* buffer, std::uint64_t bufSize) override;
    // Fills the whole buffer and returns bufSize, or raises PrintDeviceReadException.
    std::uint64_t ReadBytes(std::uint8_t* buffer, std::uint64_t bufSize) override;
    // A TCP write is not chunked, so there is no progress to report: callbacks are dropped.
    void RegisterWriteProgressCallback(std::function<void()> callback) override;
    void DeregisterWriteProgressCallback() override;
    std::uint64_t GetBufferChunkSize() const override;

protected:
    // The frame and its zero byte leave in one gathered send.
    std::uint64_t WriteWithTrailingZero(const std::uint8_t* frame, std::uint64_t size) override;

private:
    // Sends the pieces in order until every byte is out; returns their total.
    std::uint64_t SendAll(sockets::OutgoingBytes* pieces, std::size_t count);

    // Declared in this order so that the connection closes before the library is cleaned up.
    sockets::SocketLibrary library;
    sockets::Socket socket;
};

} // namespace quor::common
