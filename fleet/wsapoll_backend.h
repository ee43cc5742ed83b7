#pragma once
// The fleet's loop on WSAPoll (Windows): the connections that wait for something are handed to
// one WSAPoll call per turn of the loop; a datagram to a socket of its own wakes it. A refused
// connect is reported through the poll's error flags, and asked of the socket (SO_ERROR).
#include "fleet/readiness_backend.h"

#include <winsock2.h>

#include <vector>

namespace quor::fleet {

class WsaPollBackend : public ReadinessBackend {
public:
    // Raises std::runtime_error when the wake-up sockets cannot be made.
    WsaPollBackend();
    ~WsaPollBackend() override;
    WsaPollBackend(const WsaPollBackend&) = delete;
    WsaPollBackend& operator=(const WsaPollBackend&) = delete;

    const char* Name() const override { return "WSAPoll"; }
    void Wake() noexcept override;

protected:
    void Watch(Entry& entry) override;
    void Poll(std::uint32_t timeoutMs) override;

private:
    SOCKET wakeReceiver = INVALID_SOCKET;
    SOCKET wakeSender = INVALID_SOCKET;
    std::vector<WSAPOLLFD> polled;
};

} // namespace quor::fleet
