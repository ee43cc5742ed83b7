#pragma once
// Completions over a readiness interface (epoll, WSAPoll): the backend makes each call when the
// system says the socket is ready, and queues a result that is there at once (a send that the
// socket took, a failed call) so that it too is handed out by Wait, never from inside the call
// that asked for it. The system's calls and the poller are the derived class's.
#include "fleet/io_backend.h"

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quor::fleet {

class ReadinessBackend : public IoBackend {
public:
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
    // What a system call says when it would have to wait.
    static constexpr std::int64_t WouldBlock = -1000001;
    // What a connect says when it goes on in the background.
    static constexpr std::int64_t InProgress = -1000002;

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
    };

    struct Readiness {
        bool readable;
        bool writable;
        bool failed; // an error or a hang-up: the next call says which
    };

    // 0 connected, InProgress, or minus the error.
    virtual std::int64_t SystemConnect(Connection connection,
                                       const common::sockets::SocketAddress& address) = 0;
    // The error a background connect ended with (0: connected).
    virtual int PendingError(Connection connection) = 0;
    // The count, WouldBlock, or minus the error.
    virtual std::int64_t SystemSend(Connection connection, const std::uint8_t* data,
                                    std::size_t size) = 0;
    virtual std::int64_t SystemReceive(Connection connection, std::uint8_t* buffer,
                                       std::size_t size) = 0;
    virtual void SystemClose(Connection connection) = 0;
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

    std::unordered_map<Connection, Entry> entries;
    std::vector<std::pair<IoCompletion*, std::int64_t>> deferred;
    std::vector<std::pair<IoCompletion*, std::int64_t>> handing;
};

} // namespace quor::fleet
