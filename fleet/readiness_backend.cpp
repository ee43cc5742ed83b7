#include "fleet/readiness_backend.h"

namespace quor::fleet {

ReadinessBackend::Entry& ReadinessBackend::EntryOf(Connection connection)
{
    Entry& entry = entries[connection];
    entry.connection = connection;
    return entry;
}

void ReadinessBackend::Defer(IoCompletion& completion, std::int64_t result)
{
    deferred.emplace_back(&completion, result);
}

void ReadinessBackend::Finish(Entry& entry, std::int64_t result)
{
    IoCompletion* completion = entry.completion;
    entry.operation = Operation::None;
    entry.completion = nullptr;
    Defer(*completion, result);
}

void ReadinessBackend::Connect(Connection connection, const common::sockets::SocketAddress& address,
                               IoCompletion& completion)
{
    Entry& entry = EntryOf(connection);
    entry.completion = &completion;
    entry.operation = Operation::Connect;
    const std::int64_t result = SystemConnect(connection, address);
    if (result != InProgress) {
        Finish(entry, result);
        return;
    }
    Watch(entry);
}

void ReadinessBackend::Send(Connection connection, const std::uint8_t* data, std::size_t size,
                            IoCompletion& completion)
{
    Entry& entry = EntryOf(connection);
    entry.completion = &completion;
    entry.operation = Operation::Send;
    entry.out = data;
    entry.size = size;
    TrySend(entry);
}

void ReadinessBackend::Receive(Connection connection, std::uint8_t* buffer, std::size_t size,
                               IoCompletion& completion)
{
    Entry& entry = EntryOf(connection);
    entry.completion = &completion;
    entry.operation = Operation::Receive;
    entry.in = buffer;
    entry.size = size;
    // A reply is seldom there the moment its request has gone out: wait for the poller first,
    // unless it has already said the socket is readable.
    if (entry.readable) {
        TryReceive(entry);
        return;
    }
    Watch(entry);
}

void ReadinessBackend::TrySend(Entry& entry)
{
    const std::int64_t result = SystemSend(entry.connection, entry.out, entry.size);
    if (result == WouldBlock) {
        entry.writable = false;
        Watch(entry);
        return;
    }
    Finish(entry, result);
}

void ReadinessBackend::TryReceive(Entry& entry)
{
    const std::int64_t result = SystemReceive(entry.connection, entry.in, entry.size);
    if (result == WouldBlock) {
        entry.readable = false;
        Watch(entry);
        return;
    }
    // Fewer bytes than asked may mean the rest is not there yet; more may be. The next receive
    // finds out by trying.
    Finish(entry, result);
}

void ReadinessBackend::Cancel(Connection connection)
{
    const auto found = entries.find(connection);
    if (found == entries.end() || found->second.operation == Operation::None) {
        return;
    }
    Finish(found->second, Cancelled);
}

void ReadinessBackend::Close(Connection connection)
{
    entries.erase(connection);
    SystemClose(connection);
}

void ReadinessBackend::Ready(Connection connection, Readiness readiness)
{
    const auto found = entries.find(connection);
    if (found == entries.end()) {
        return;
    }
    Entry& entry = found->second;
    entry.readable = entry.readable || readiness.readable || readiness.failed;
    entry.writable = entry.writable || readiness.writable || readiness.failed;
    switch (entry.operation) {
    case Operation::Connect:
        if (readiness.failed) {
            const int error = PendingError(connection);
            Finish(entry, error != 0 ? -error : 0);
        } else if (readiness.writable) {
            // Writable without an error: connected; only a failure needs the socket asked why.
            Finish(entry, 0);
        }
        break;
    case Operation::Send:
        if (entry.writable) {
            TrySend(entry);
        }
        break;
    case Operation::Receive:
        if (entry.readable) {
            TryReceive(entry);
        }
        break;
    case Operation::None:
        break;
    }
}

void ReadinessBackend::Wait(std::uint32_t timeoutMs)
{
    Poll(deferred.empty() ? timeoutMs : 0);
    // Completions may start operations whose results are there at once; those wait for the next
    // Wait, so that one busy connection cannot keep the loop from the others.
    handing.swap(deferred);
    std::size_t next = 0;
    try {
        for (; next < handing.size(); ++next) {
            handing[next].first->Complete(handing[next].second);
        }
    } catch (...) {
        // Each completion is handed out once: those not reached wait for the next Wait.
        deferred.insert(deferred.begin(), handing.begin() + static_cast<std::ptrdiff_t>(next) + 1,
                        handing.end());
        handing.clear();
        throw;
    }
    handing.clear();
}

} // namespace quor::fleet
