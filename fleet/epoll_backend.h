#pragma once
// The fleet's loop on epoll (Linux): one registration per connection, edge-triggered for both
// directions, so an exchange costs the calls of the exchange itself (socket, connect, send,
// recv, close) and one epoll_ctl, with the waits shared by every connection.
#include "fleet/readiness_backend.h"

#include <cstdint>
#include <sys/epoll.h>

namespace quor::fleet {

class EpollBackend : public ReadinessBackend {
public:
    // Raises std::runtime_error when the system gives no epoll instance.
    EpollBackend();
    ~EpollBackend() override;
    EpollBackend(const EpollBackend&) = delete;
    EpollBackend& operator=(const EpollBackend&) = delete;

    const char* Name() const override { return "epoll"; }
    void Wake() noexcept override;

protected:
    void Watch(Entry& entry) override;
    void Poll(std::uint32_t timeoutMs) override;

private:
    static constexpr std::uint64_t WakeMark = ~std::uint64_t{0};
    static constexpr int MaxEvents = 256;

    int epoll = -1;
    int wake = -1;
    epoll_event events[MaxEvents];
};

} // namespace quor::fleet
