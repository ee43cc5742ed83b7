/*
 * Sends and receives over one simulator socket, turning a failed send into an exception and a
 * short receive into a short result. Each read waits for readiness first, so a silent peer costs a
 * bounded time.
 */
#include "tests/sim/raw_tcp_client.h"

#include <stdexcept>

namespace tp7xx::sim::test {

RawTcpClient::RawTcpClient(const std::string& address, std::uint16_t port)
    : socket(SimSocket::Connect(address, port))
{
}

void RawTcpClient::Send(const std::vector<std::uint8_t>& bytes)
{
    if (!socket.SendAll(bytes.data(), bytes.size()))
        throw std::runtime_error("send failed");
}

std::vector<std::uint8_t> RawTcpClient::Receive(std::size_t count, int timeoutMs)
{
    std::vector<std::uint8_t> bytes(count);
    std::size_t got = 0;
    // The timeout starts anew for each wait, so a slow peer can stretch the call beyond
    // `timeoutMs`.
    while (got < count && socket.WaitReadable(timeoutMs)) {
        const long n = socket.Receive(bytes.data() + got, count - got);
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

bool RawTcpClient::PeerClosed(int timeoutMs)
{
    if (!socket.WaitReadable(timeoutMs))
        return false;
    // Probing takes a byte off the stream if one is there, and the answer is then false.
    std::uint8_t byte;
    return socket.Receive(&byte, 1) <= 0;
}

bool RawTcpClient::PeerReset(int timeoutMs)
{
    if (!socket.WaitReadable(timeoutMs))
        return false;
    std::uint8_t byte;
    return socket.Receive(&byte, 1) < 0 && SimSocket::WasReset();
}

void RawTcpClient::Close() { socket.Close(); }

} // namespace tp7xx::sim::test
