#include "tests/sim/raw_tcp_client.h"

#include "sim/sim_address.h"

#include <stdexcept>
#include <winsock2.h>
#include <ws2tcpip.h>

namespace tp7xx::sim::test {

// Wine 8 closes a socket in order even when its linger time is zero.
const bool AbortiveCloseResets = false;
namespace {

SOCKET Raw(std::intptr_t handle) { return static_cast<SOCKET>(handle); }

bool Readable(std::intptr_t handle, int timeoutMs)
{
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(Raw(handle), &readable);
    timeval timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    return select(0, &readable, nullptr, nullptr, &timeout) > 0;
}

} // namespace

RawTcpClient::RawTcpClient(const std::string& address, std::uint16_t port)
{
    WSADATA data{};
    WSAStartup(MAKEWORD(2, 2), &data);
    SimAddress parsed;
    if (!ParseNumericAddress(address, port, parsed)) {
        throw std::runtime_error("not a numeric address: " + address);
    }
    SOCKET s = socket(parsed.family, SOCK_STREAM, IPPROTO_TCP);
    const auto* record = reinterpret_cast<const sockaddr*>(parsed.storage);
    if (s == INVALID_SOCKET || connect(s, record, parsed.length) != 0) {
        if (s != INVALID_SOCKET)
            closesocket(s);
        WSACleanup();
        throw std::runtime_error("connect to " + address + " failed");
    }
    handle = static_cast<std::intptr_t>(s);
}

RawTcpClient::~RawTcpClient()
{
    Close();
    WSACleanup();
}

void RawTcpClient::Send(const std::vector<std::uint8_t>& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        int sent = send(Raw(handle), reinterpret_cast<const char*>(bytes.data() + done),
                        static_cast<int>(bytes.size() - done), 0);
        if (sent <= 0)
            throw std::runtime_error("send failed");
        done += static_cast<std::size_t>(sent);
    }
}

std::vector<std::uint8_t> RawTcpClient::Receive(std::size_t count, int timeoutMs)
{
    std::vector<std::uint8_t> bytes(count);
    std::size_t got = 0;
    while (got < count && Readable(handle, timeoutMs)) {
        int n = recv(Raw(handle), reinterpret_cast<char*>(bytes.data() + got),
                     static_cast<int>(count - got), 0);
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

bool RawTcpClient::PeerClosed(int timeoutMs)
{
    if (!Readable(handle, timeoutMs))
        return false;
    char byte;
    return recv(Raw(handle), &byte, 1, 0) <= 0;
}

bool RawTcpClient::PeerReset(int timeoutMs)
{
    if (!Readable(handle, timeoutMs))
        return false;
    char byte;
    return recv(Raw(handle), &byte, 1, 0) == SOCKET_ERROR && WSAGetLastError() == WSAECONNRESET;
}

void RawTcpClient::Close()
{
    if (handle != -1) {
        shutdown(Raw(handle), SD_BOTH);
        closesocket(Raw(handle));
    }
    handle = -1;
}

} // namespace tp7xx::sim::test
