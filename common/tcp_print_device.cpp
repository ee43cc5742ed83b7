#include "common/tcp_print_device.h"

#include "common/exception.h"
#include "common/fault_text.h"
#include "common/log_and_throw.h"
#include "common/quoted_input.h"

#include <algorithm>

namespace quor::common {
namespace {

using sockets::LastSocketError;
using sockets::OutgoingBytes;
using sockets::Readiness;

const wchar_t* const ConstructorSource = L"TcpPrintDevice::TcpPrintDevice()";
const wchar_t* const WriteSource = L"TcpPrintDevice::WriteBytesToSocket";
// Hosts' log filters know read failures by this source, so it stays although it names the
// write.
const wchar_t* const ReadSource = L"TcpPrintDevice::WriteBytes";

// The error carries the fault, and its message is the fault's words.
template <class Error>
[[noreturn]] void Raise(const Fault& fault, const wchar_t* source)
{
    LogAndThrow(Error(FaultText(fault), source, fault));
}

[[noreturn]] void RaiseReadFault(int error, std::uint64_t received, std::uint64_t total)
{
    Raise<PrintDeviceReadException>(
        SocketFault(FaultStep::Receive, error, received, total, TcpPrintDevice::ReplyTimeoutMs),
        ReadSource);
}

} // namespace

TcpPrintDevice::TcpPrintDevice(const std::wstring& ipAddress)
    : TcpPrintDevice(ipAddress, PrinterPort)
{
}

TcpPrintDevice::TcpPrintDevice(const std::wstring& ipAddress, std::uint16_t port)
    : PrintDeviceBase(ipAddress)
{
    const int startup = library.Start();
    if (startup != 0) {
        Raise<PrintDeviceConnectionException>(SocketFault(FaultStep::Connect, startup),
                                              ConstructorSource);
    }
    // A rejected text would leave the all-zero address, which reaches this very machine on some
    // systems.
    sockets::SocketAddress address;
    if (!sockets::ParseNumericAddress(ipAddress, port, address)) {
        const Fault fault{FaultStep::Connect, FaultKind::InvalidAddress};
        LogAndThrow(PrintDeviceConnectionException(FaultText(fault) + L" " +
                                                       QuotedInput(std::wstring(ipAddress.c_str())),
                                                   ConstructorSource, fault));
    }
    if (port == 0) {
        Raise<PrintDeviceConnectionException>({FaultStep::Connect, FaultKind::InvalidPort},
                                              ConstructorSource);
    }
    if (!socket.Open(address.family) || !socket.Connect(address, TimeoutMs)) {
        Raise<PrintDeviceConnectionException>(
            SocketFault(FaultStep::Connect, LastSocketError(), 0, 0, TimeoutMs), ConstructorSource);
    }
}

std::vector<std::uint8_t> TcpPrintDevice::Read(std::uint64_t bufSize)
{
    std::vector<std::uint8_t> reply(bufSize, 0);
    ReadBytes(reply.data(), bufSize);
    return reply;
}

std::uint64_t TcpPrintDevice::WriteBytes(const std::uint8_t* buffer, std::uint64_t bufSize)
{
    // A single byte is never a whole command; the caller sees the short count.
    if (buffer == nullptr || bufSize < 2) {
        return 0;
    }
    OutgoingBytes pieces[] = {{buffer, static_cast<std::size_t>(bufSize)}};
    return SendAll(pieces, 1);
}

std::uint64_t TcpPrintDevice::WriteWithTrailingZero(const std::uint8_t* frame, std::uint64_t size)
{
    static const std::uint8_t zero = 0x00;
    OutgoingBytes pieces[] = {{frame, static_cast<std::size_t>(size)}, {&zero, 1}};
    SendAll(pieces, 2);
    return size;
}

std::uint64_t TcpPrintDevice::ReadBytes(std::uint8_t* buffer, std::uint64_t bufSize)
{
    if (!socket.IsOpen() || buffer == nullptr) {
        return 0;
    }
    // A reply is seldom there the moment its request has gone out, so each round waits first and
    // then takes what has come: one call fewer than a receive that would block. Only a closed
    // connection or an error ends the reply short, and then it is no reply at all.
    const Clock::time_point deadline = ReplyDeadline();
    std::uint64_t received = 0;
    while (received < bufSize) {
        const std::uint32_t left = MillisecondsUntil(deadline);
        if (!socket.WaitUntil(Readiness::Readable, left)) {
            RaiseReadFault(LastSocketError(), received, bufSize);
        }
        const std::int64_t count =
            socket.Receive(buffer + received, static_cast<std::size_t>(bufSize - received));
        if (count > 0) {
            received += static_cast<std::uint64_t>(count);
            continue;
        }
        if (count == 0) {
            Raise<PrintDeviceReadException>(
                {FaultStep::Receive, FaultKind::ClosedByPrinter, 0, received, bufSize}, ReadSource);
        }
        const int error = LastSocketError();
        if (!sockets::WouldBlock(error)) {
            RaiseReadFault(error, received, bufSize);
        }
        if (left == 0) {
            RaiseReadFault(sockets::TimedOutError(), received, bufSize);
        }
    }
    return bufSize;
}

void TcpPrintDevice::RegisterWriteProgressCallback(std::function<void()> callback) {}

void TcpPrintDevice::DeregisterWriteProgressCallback() {}

std::uint64_t TcpPrintDevice::GetBufferChunkSize() const { return 0; }

std::uint64_t TcpPrintDevice::SendAll(OutgoingBytes* pieces, std::size_t count)
{
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < count; ++i) {
        total += pieces[i].size;
    }
    // The system may take part of the bytes per call; a frame counts as written only when every
    // byte is out. Each wait for room is bounded, not the whole frame: a long frame to a slow
    // printer goes on as long as the printer keeps taking bytes.
    std::uint64_t sent = 0;
    while (count > 0) {
        const std::int64_t taken = socket.Send(pieces, count);
        if (taken < 0) {
            const int error = LastSocketError();
            if (!sockets::WouldBlock(error)) {
                Raise<PrintDeviceWriteException>(
                    SocketFault(FaultStep::Send, error, sent, total, TimeoutMs), WriteSource);
            }
            if (!socket.WaitUntil(Readiness::Writable, TimeoutMs)) {
                Raise<PrintDeviceWriteException>(
                    SocketFault(FaultStep::Send, LastSocketError(), sent, total, TimeoutMs),
                    WriteSource);
            }
            continue;
        }
        if (taken == 0) {
            Raise<PrintDeviceWriteException>(
                {FaultStep::Send, FaultKind::TookNoMoreBytes, 0, sent, total}, WriteSource);
        }
        sent += static_cast<std::uint64_t>(taken);
        for (auto left = static_cast<std::uint64_t>(taken); left > 0 && count > 0;) {
            const std::uint64_t part = std::min<std::uint64_t>(left, pieces->size);
            pieces->data += part;
            pieces->size -= static_cast<std::size_t>(part);
            left -= part;
            if (pieces->size == 0) {
                ++pieces;
                --count;
            }
        }
    }
    StartReply();
    return total;
}

} // namespace quor::common
