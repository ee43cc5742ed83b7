#include "fleet/readiness_backend.h"

namespace quor::fleet {
namespace {

namespace sockets = common::sockets;

// What a transfer call gave, as a completion's result: the count, or minus the error; none when
// the call would have had to wait.
bool Moved(std::int64_t count, std::int64_t& result)
{
    if (count >= 0) {
        result = count;
        return true;
    }
    const int error = sockets::LastSocketError();
    if (sockets::WouldBlock(error)) {
        return false;
    }
    result = -static_cast<std::int64_t>(error);
    return true;
}

} // namespace

ReadinessBackend::~ReadinessBackend()
{
    for (const auto& entry : entries) {
        sockets::CloseSocket(entry.first);
    }
}

int ReadinessBackend::Open(common::sockets::AddressFamily family, Connection& connection)
{
    return sockets::OpenStreamSocket(family, connection);
}

int ReadinessBackend::ConnectError(Connection connection)
{
    const int error = sockets::PendingError(connection);
    return error != 0 ? error : sockets::RefusedError();
}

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
    switch (sockets::StartConnect(connection, address)) {
    case sockets::ConnectStart::Connected:
        Finish(entry, 0);
        return;
    case sockets::ConnectStart::Failed:
        Finish(entry, -static_cast<std::int64_t>(sockets::LastSocketError()));
        return;
    case sockets::ConnectStart::InProgress:
        break;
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
    const sockets::OutgoingBytes piece{entry.out, entry.size};
    std::int64_t result = 0;
    if (!Moved(sockets::SendBytes(entry.connection, &piece, 1), result)) {
        entry.writable = false;
        Watch(entry);
        return;
    }
    Finish(entry, result);
}

void ReadinessBackend::TryReceive(Entry& entry)
{
    std::int64_t result = 0;
    if (!Moved(sockets::ReceiveBytes(entry.connection, entry.in, entry.size), result)) {
        entry.readable = false;
        Watch(entry);
        return;
    }
    // A connection the printer reset reads as closed under Wine once WSAPoll has reported it (an
    // error with the hang-up): the poll takes the socket's error in, and neither the receive nor
    // SO_ERROR gives it back, where a receive waiting when the reset came (the single calls')
    // fails with it. An orderly close comes without an error, so a close with one is the reset.
    if (result == 0 && entry.erred) {
        result = -static_cast<std::int64_t>(sockets::ResetError());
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
    sockets::CloseSocket(connection);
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
    entry.erred = entry.erred || readiness.erred;
    switch (entry.operation) {
    case Operation::Connect:
        if (readiness.failed) {
            Finish(entry, -static_cast<std::int64_t>(ConnectError(connection)));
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
