#include "common/tcp_print_device.h"

#include "common/exception.h"
#include "common/log_and_throw.h"
#include "common/unicode.h"
#include "common/wide_format.h"
#include "common/win32_error.h"

namespace quor::common {
namespace {

const wchar_t* const ConstructorSource = L"TcpPrintDevice::TcpPrintDevice()";
const wchar_t* const WriteSource = L"TcpPrintDevice::WriteBytesToSocket";
// Read failures have always been reported under this source; hosts' log filters know it.
const wchar_t* const ReadSource = L"TcpPrintDevice::WriteBytes";

// The system's text for a socket error; its number where the system has no text (Wine has
// none for a time-out), so that a message never comes out empty.
std::wstring SocketErrorText(int error)
{
    const std::wstring text = ErrorAsString(error);
    return text.empty() ? L"socket error " + std::to_wstring(error) : text;
}

std::wstring LastSocketErrorText() { return SocketErrorText(sockets::LastSocketError()); }

std::wstring Progress(std::uint64_t done, std::uint64_t total)
{
    return L"after " + std::to_wstring(done) + L" of " + std::to_wstring(total) + L" bytes";
}

bool IsIPv4Text(const std::wstring& ipAddress)
{
    return ipAddress.find(L'.') != std::wstring::npos;
}

} // namespace

TcpPrintDevice::TcpPrintDevice(const std::wstring& ipAddress)
    : TcpPrintDevice(ipAddress, PrinterPort)
{
}

TcpPrintDevice::TcpPrintDevice(const std::wstring& ipAddress, std::uint16_t port)
    : PrintDeviceBase(ipAddress), port(port)
{
    const int startup = library.Start();
    if (startup != 0) {
        LogAndThrow(PrintDeviceConnectionException(SocketErrorText(startup), ConstructorSource));
    }
    const bool connected =
        IsIPv4Text(ipAddress) ? OpenSocketv4(ipAddress) : OpenSocketv6(ipAddress);
    if (!connected) {
        FailConstruction(LastSocketErrorText());
    }
}

TcpPrintDevice::~TcpPrintDevice()
{
    CloseSocket();
    library.Cleanup();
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
    return WriteBytesToSocket(&socket, buffer, bufSize);
}

std::uint64_t TcpPrintDevice::ReadBytes(std::uint8_t* buffer, std::uint64_t bufSize)
{
    if (!socket.IsOpen() || buffer == nullptr) {
        return 0;
    }
    // A receive may end early (a time-out after some bytes, a signal); only a closed connection
    // or an error ends the reply short, and then it is no reply at all.
    std::uint64_t received = 0;
    while (received < bufSize) {
        const std::int64_t count =
            socket.Receive(buffer + received, static_cast<std::size_t>(bufSize - received));
        if (count < 0) {
            LogAndThrow(PrintDeviceReadException(LastSocketErrorText(), ReadSource));
        }
        if (count == 0) {
            LogAndThrow(PrintDeviceReadException(
                L"connection closed by the printer " + Progress(received, bufSize), ReadSource));
        }
        received += static_cast<std::uint64_t>(count);
    }
    return bufSize;
}

void TcpPrintDevice::RegisterWriteProgressCallback(std::function<void()> callback) {}

void TcpPrintDevice::DeregisterWriteProgressCallback() {}

std::uint64_t TcpPrintDevice::GetBufferChunkSize() const { return 0; }

bool TcpPrintDevice::OpenSocketv4(const std::wstring& ipAddress)
{
    return OpenSocket(sockets::AddressFamily::IPv4, ipAddress);
}

bool TcpPrintDevice::OpenSocketv6(const std::wstring& ipAddress)
{
    return OpenSocket(sockets::AddressFamily::IPv6, ipAddress);
}

bool TcpPrintDevice::OpenSocket(sockets::AddressFamily family, const std::wstring& ipAddress)
{
    CloseSocket();
    // A rejected text would leave the all-zero address, which reaches this very machine on some
    // systems; and a text cut short by a zero character would name another printer.
    const std::string text = WideToUtf8(ipAddress);
    sockets::SocketAddress address;
    if (ipAddress.find(L'\0') != std::wstring::npos ||
        !sockets::MakeAddress(family, text.c_str(), port, address)) {
        FailConstruction(FormatToString(L"invalid printer address '%s'", ipAddress.c_str()));
    }
    if (port == 0) {
        FailConstruction(L"invalid printer port 0");
    }
    return socket.Open(family) && socket.Connect(address, TimeoutMs);
}

void TcpPrintDevice::CloseSocket() { socket.Close(); }

std::uint64_t TcpPrintDevice::WriteBytesToSocket(const sockets::Socket* pSocket,
                                                 const std::uint8_t* buffer,
                                                 std::uint64_t bufSize) const
{
    if (pSocket == nullptr || !pSocket->IsOpen() || buffer == nullptr || bufSize == 0) {
        return 0;
    }
    // The system may take part of a buffer per call; a frame counts as written only when every
    // byte is out.
    std::uint64_t sent = 0;
    while (sent < bufSize) {
        const std::int64_t count =
            pSocket->Send(buffer + sent, static_cast<std::size_t>(bufSize - sent));
        if (count < 0) {
            LogAndThrow(PrintDeviceWriteException(LastSocketErrorText(), WriteSource));
        }
        if (count == 0) {
            LogAndThrow(PrintDeviceWriteException(
                L"connection took no more bytes " + Progress(sent, bufSize), WriteSource));
        }
        sent += static_cast<std::uint64_t>(count);
    }
    return bufSize;
}

void TcpPrintDevice::FailConstruction(const std::wstring& message)
{
    // The destructor does not run for a constructor that raises: give everything back here.
    CloseSocket();
    library.Cleanup();
    LogAndThrow(PrintDeviceConnectionException(message, ConstructorSource));
}

} // namespace quor::common
