#include "tests/sim/raw_tcp_client.h"

#include "sim/sim_address.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace tp7xx::sim::test {

const bool AbortiveCloseResets = true;

RawTcpClient::RawTcpClient(const std::string& address, std::uint16_t port)
{
    SimAddress parsed;
    if (!ParseNumericAddress(address, port, parsed)) {
        throw std::runtime_error("not a numeric address: " + address);
    }
    int fd = socket(parsed.family, SOCK_STREAM, 0);
    const auto* record = reinterpret_cast<const sockaddr*>(parsed.storage);
    if (fd < 0 || connect(fd, record, parsed.length) != 0) {
        if (fd >= 0)
            close(fd);
        throw std::runtime_error("connect to " + address + " failed");
    }
    handle = fd;
}

RawTcpClient::~RawTcpClient() { Close(); }

void RawTcpClient::Send(const std::vector<std::uint8_t>& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t sent =
            send(static_cast<int>(handle), bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent <= 0)
            throw std::runtime_error("send failed");
        done += static_cast<std::size_t>(sent);
    }
}

std::vector<std::uint8_t> RawTcpClient::Receive(std::size_t count, int timeoutMs)
{
    std::vector<std::uint8_t> bytes(count);
    std::size_t got = 0;
    while (got < count) {
        pollfd entry{static_cast<int>(handle), POLLIN, 0};
        if (poll(&entry, 1, timeoutMs) <= 0)
            break;
        ssize_t n = recv(static_cast<int>(handle), bytes.data() + got, count - got, 0);
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

bool RawTcpClient::PeerClosed(int timeoutMs)
{
    pollfd entry{static_cast<int>(handle), POLLIN, 0};
    if (poll(&entry, 1, timeoutMs) <= 0)
        return false;
    std::uint8_t byte;
    return recv(static_cast<int>(handle), &byte, 1, 0) <= 0;
}

bool RawTcpClient::PeerReset(int timeoutMs)
{
    pollfd entry{static_cast<int>(handle), POLLIN, 0};
    if (poll(&entry, 1, timeoutMs) <= 0)
        return false;
    std::uint8_t byte;
    return recv(static_cast<int>(handle), &byte, 1, 0) < 0 && errno == ECONNRESET;
}

void RawTcpClient::Close()
{
    if (handle >= 0) {
        shutdown(static_cast<int>(handle), SHUT_RDWR);
        close(static_cast<int>(handle));
    }
    handle = -1;
}

} // namespace tp7xx::sim::test
