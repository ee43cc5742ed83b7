#pragma once
// The fleet's loop on io_uring (Linux): connects, requests, reads and closes are queued as
// submissions and go to the kernel in one call per turn of the loop, together with the wait for
// their completions, so an exchange costs its socket call and a share of that one call. The
// kernel waits for a reply itself; nothing is registered or polled per connection.
#include "fleet/io_backend.h"

#include <liburing.h>

#include <cstdint>
#include <deque>
#include <vector>

namespace quor::fleet {

class UringBackend : public IoBackend {
public:
    // Raises std::runtime_error when the kernel refuses io_uring (as containers often do) or
    // lacks an operation the exchanges need.
    explicit UringBackend(std::size_t maxConnections);
    ~UringBackend() override;
    UringBackend(const UringBackend&) = delete;
    UringBackend& operator=(const UringBackend&) = delete;

    const char* Name() const override { return "io_uring"; }
    int Open(common::sockets::AddressFamily family, Connection& connection) override;
    void Connect(Connection connection, const common::sockets::SocketAddress& address,
                 IoCompletion& completion) override;
    void Send(Connection connection, const std::uint8_t* data, std::size_t size,
              IoCompletion& completion) override;
    void Receive(Connection connection, std::uint8_t* buffer, std::size_t size,
                 IoCompletion& completion) override;
    void Cancel(Connection connection) override;
    void Close(Connection connection) override;
    void Wait(std::uint32_t timeoutMs) override;
    void Wake() noexcept override;

private:
    io_uring_sqe* NextSubmission();
    void ArmWake();
    // The connect's address must stay where it is until the kernel has read it, which is at the
    // next submission, after connects of other descriptors may have been queued: one slot per
    // descriptor, in a deque, whose growth never moves the slots it has. A descriptor's slot is
    // written again only after its connect completed (a close comes between).
    common::sockets::SocketAddress& AddressSlot(Connection connection);

    io_uring ring{};
    int wake = -1;
    std::uint64_t wakeCount = 0;
    std::deque<common::sockets::SocketAddress> addresses;
    std::vector<int> open;
};

} // namespace quor::fleet
