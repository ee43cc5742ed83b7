/*
 * Drives one status exchange as a state machine. Begin opens the socket and starts the connect;
 * each completion then comes through FleetTarget::Complete into Advance, which starts the next
 * step or reports the end to the owner. The phase tells Advance which step a result belongs to, so
 * it is set before the backend is called. Expire and Cancel report nothing themselves: they have
 * the backend end the step, and the end reaches the owner through Advance. Close comes last and
 * gives the budget its place back.
 */
#include "fleet/network_exchange.h"

#include "common/descriptor_limit.h"
#include "common/fault.h"
#include "lcl/tp_commands.h"

namespace quor::fleet {
namespace {

using common::Fault;
using common::FaultKind;
using common::FaultStep;

// The host's status request, as a single call sends it; the loop's sends point into it.
constexpr lcl::commands::Frame<3> StatusRequest =
    lcl::commands::StatusRequest(lcl::commands::HostStatusArgument);

std::uint32_t Milliseconds(std::chrono::milliseconds bound)
{
    return static_cast<std::uint32_t>(bound.count());
}

// A fault of the exchange's reply, `received` of its 32 bytes in.
Fault ReplyFault(int socketError, std::size_t received)
{
    return common::SocketFault(FaultStep::Receive, socketError, received, StatusRecordLength,
                               Milliseconds(NetworkExchange::ReplyTimeout));
}

} // namespace

void FleetTarget::Complete(std::int64_t result) { exchange.Advance(*this, result); }

NetworkExchange::Begun NetworkExchange::Begin(FleetTarget& target, Clock::time_point now,
                                              native::Failure& failure)
{
    IoBackend::Connection connection = IoBackend::NoConnection;
    const int error = backend.Open(target.route->socketAddress.family, connection);
    if (error != 0) {
        // A shortage of descriptors says nothing about the printer, so it has its own answer and
        // `failure` is left as it was.
        if (common::IsDescriptorLimitError(error)) {
            return Begun::NoDescriptor;
        }
        failure = native::FailureOf(common::SocketFault(FaultStep::Connect, error));
        return Begun::Failed;
    }
    // Keeps the value the budget counted this connection under, so that Close gives back the same
    // one even if target.suspect has changed by then.
    target.suspectSlot = target.suspect;
    target.asked = true;
    budget.Opened(target.suspectSlot);
    target.connection = connection;
    target.sent = 0;
    target.received = 0;
    target.cancelling = false;
    target.silent = false;
    target.phase = Phase::Connecting;
    target.deadline = now + ConnectTimeout;
    owner.SetTimer(target, target.deadline);
    backend.Connect(connection, target.route->socketAddress, target);
    return Begun::Connecting;
}

void NetworkExchange::Advance(FleetTarget& target, std::int64_t result)
{
    // The flag is tested as well as the result: when the step had already finished as Cancel was
    // called, the backend has nothing left to stop and the queued result arrives here instead.
    // That result is dropped, even a complete reply, and the exchange ends as cancelled.
    if (target.cancelling || result == IoBackend::Cancelled) {
        owner.Ended(target,
                    target.silent || target.removed ? native::Failure{} : target.cancelReason);
        return;
    }
    switch (target.phase) {
    case Phase::Connecting:
        if (result < 0) {
            owner.Ended(target, native::FailureOf(common::SocketFault(
                                    FaultStep::Connect, static_cast<int>(-result), 0, 0,
                                    Milliseconds(ConnectTimeout))));
            return;
        }
        // No timer is set for the send: the deadline from Begin stays until the request's last
        // byte is out.
        target.phase = Phase::Sending;
        backend.Send(target.connection, StatusRequest.data(), StatusRequest.size(), target);
        return;
    case Phase::Sending:
        // A send that took nothing ends the exchange, since trying the same bytes again could go
        // on without end. A negative result is the socket error with its sign turned.
        if (result <= 0) {
            const Fault fault =
                result == 0 ? Fault{FaultStep::Send, FaultKind::TookNoMoreBytes, 0, target.sent,
                                    StatusRequest.size()}
                            : common::SocketFault(FaultStep::Send, static_cast<int>(-result),
                                                  target.sent, StatusRequest.size());
            owner.Ended(target, native::FailureOf(fault));
            return;
        }
        // A send may take only part of the request. If the first takes 1 of the 3 bytes, sent is 1
        // and the next send starts at offset 1 with 2 bytes.
        target.sent += static_cast<std::size_t>(result);
        if (target.sent < StatusRequest.size()) {
            backend.Send(target.connection, StatusRequest.data() + target.sent,
                         StatusRequest.size() - target.sent, target);
            return;
        }
        // The reply's bound runs from the request's last byte.
        target.phase = Phase::Receiving;
        target.deadline = Clock::now() + ReplyTimeout;
        owner.SetTimer(target, target.deadline);
        backend.Receive(target.connection, target.reply.data(), target.reply.size(), target);
        return;
    case Phase::Receiving:
        if (result < 0) {
            owner.Ended(target,
                        native::FailureOf(ReplyFault(static_cast<int>(-result), target.received)));
            return;
        }
        // Zero bytes means the printer closed its side; the fault carries how many bytes had come,
        // so a close before the reply differs from one in the middle of it.
        if (result == 0) {
            owner.Ended(target, native::FailureOf({FaultStep::Receive, FaultKind::ClosedByPrinter,
                                                   0, target.received, StatusRecordLength}));
            return;
        }
        // The reply may come in pieces: after 20 of the 32 bytes, the next receive writes at
        // offset 20 and asks for 12. The deadline is not moved, so it bounds the whole reply and
        // not each piece.
        target.received += static_cast<std::size_t>(result);
        if (target.received < target.reply.size()) {
            backend.Receive(target.connection, target.reply.data() + target.received,
                            target.reply.size() - target.received, target);
            return;
        }
        owner.Ended(target, {});
        return;
    default:
        return;
    }
}

void NetworkExchange::Expire(FleetTarget& target)
{
    if (target.phase == Phase::Connecting) {
        Cancel(target,
               native::FailureOf(
                   common::TimedOutFault(FaultStep::Connect, 0, 0, Milliseconds(ConnectTimeout))),
               false);
        return;
    }
    // A reply that began is a short one, never "no answer".
    Cancel(target, native::FailureOf(ReplyFault(common::sockets::TimedOutError(), target.received)),
           false);
}

// The first reason stands. A second call while the step is ending can only make the end silent,
// never turn a silent one back into a reported one.
void NetworkExchange::Cancel(FleetTarget& target, native::Failure reason, bool silent)
{
    if (target.cancelling) {
        target.silent = target.silent || silent;
        return;
    }
    target.cancelling = true;
    target.silent = silent;
    target.cancelReason = std::move(reason);
    ++target.timer;
    backend.Cancel(target.connection);
}

// May be called again: once the connection is NoConnection it does nothing, so the budget's Closed
// runs once for each Opened.
void NetworkExchange::Close(FleetTarget& target)
{
    if (target.connection == IoBackend::NoConnection) {
        return;
    }
    backend.Close(target.connection);
    target.connection = IoBackend::NoConnection;
    budget.Closed(target.suspectSlot);
}

} // namespace quor::fleet
