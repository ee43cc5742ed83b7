#pragma once
// Completions over a readiness interface (epoll, WSAPoll): the backend makes each call when the
// system says the socket is ready, and queues a result that is there at once (a send that the
// socket took, a failed call) so that it too is handed out by Wait, never from inside the call
// that asked for it. The socket calls are the socket layer's (common/socket_layer.h), the ones
// the TCP transport makes; the poller is the derived class's.
#include "fleet/io_backend.h"

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quor::fleet {

class ReadinessBackend : public IoBackend {
public:
    // Closes the connections still open.
    ~ReadinessBackend() override;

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

protected:
    ReadinessBackend() = default;

    enum class Operation { None, Connect, Send, Receive };

    struct Entry {
        Connection connection = NoConnection;
        Operation operation = Operation::None;
        IoCompletion* completion = nullptr;
        const std::uint8_t* out = nullptr;
        std::uint8_t* in = nullptr;
        std::size_t size = 0;
        // What the poller reported while nothing was waiting for it (edge-triggered pollers
        // report a change once).
        bool readable = false;
        bool writable = false;
        bool watched = false;
        // The poller reported an error on the connection (see TryReceive).
        bool erred = false;
    };

    struct Readiness {
        bool readable;
        bool writable;
        bool failed; // an error or a hang-up: the next call says which
        bool erred;  // an error, not a hang-up alone
    };

    // The poller learns of the entry (once per connection) or of what it now waits for.
    virtual void Watch(Entry& entry) = 0;
    // Waits at most timeoutMs and calls Ready for every connection the system reports.
    virtual void Poll(std::uint32_t timeoutMs) = 0;

    void Ready(Connection connection, Readiness readiness);
    const std::unordered_map<Connection, Entry>& Entries() const { return entries; }

private:
    Entry& EntryOf(Connection connection);
    void Defer(IoCompletion& completion, std::int64_t result);
    void Finish(Entry& entry, std::int64_t result);
    void TrySend(Entry& entry);
    void TryReceive(Entry& entry);
    // The error a background connect ended with; a failure the socket does not explain is
    // taken for a refusal.
    static int ConnectError(Connection connection);

    std::unordered_map<Connection, Entry> entries;
    std::vector<std::pair<IoCompletion*, std::int64_t>> deferred;
    std::vector<std::pair<IoCompletion*, std::int64_t>> handing;
};

} // namespace quor::fleet
