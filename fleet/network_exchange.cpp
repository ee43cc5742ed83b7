/*
 * Drives one status exchange as a state machine whose state lives in the target. Begin opens the
 * socket and starts the connect; from then on each completion arrives through
 * FleetTarget::Complete, and Advance either starts the next step or reports the end to the owner.
 * Expire and Cancel do not end an exchange themselves: they ask the backend to cancel, and the end
 * follows with that completion. Close is the owner's last call and returns the budget's slot.
 */
#include "fleet/network_exchange.h"

#include "common/descriptor_limit.h"
#include "fleet/exchange_failure.h"

namespace quor::fleet {
namespace {

const std::uint8_t StatusRequest[] = {0x1B, 0x41, 0x00};

} // namespace

void FleetTarget::Complete(std::int64_t result) { exchange.Advance(*this, result); }

NetworkExchange::Begun NetworkExchange::Begin(FleetTarget& target, Clock::time_point now,
                                              native::Failure& failure)
{
    IoBackend::Connection connection = IoBackend::NoConnection;
    const int error = backend.Open(target.route->family, connection);
    if (error != 0) {
        if (common::IsDescriptorLimitError(error)) {
            return Begun::NoDescriptor;
        }
        failure = ConnectFailed(error);
        return Begun::Failed;
    }
    // Counted only once the socket is open, so that each Opened is matched by the Closed in Close.
    budget.Opened();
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
    // The flag is tested as well as the result, because the step may have finished just before the
    // cancel: its real result is then dropped and the cancel's reason stands.
    if (target.cancelling || result == IoBackend::Cancelled) {
        owner.Ended(target,
                    target.silent || target.removed ? native::Failure{} : target.cancelReason);
        return;
    }
    switch (target.phase) {
    case Phase::Connecting:
        if (result < 0) {
            owner.Ended(target, ConnectFailed(static_cast<int>(-result)));
            return;
        }
        target.phase = Phase::Sending;
        backend.Send(target.connection, StatusRequest, sizeof StatusRequest, target);
        return;
    case Phase::Sending:
        // Zero counts as a failure too: a send that moved nothing would otherwise be repeated
        // without progress.
        if (result <= 0) {
            owner.Ended(target,
                        SendFailed(static_cast<int>(-result), target.sent, sizeof StatusRequest));
            return;
        }
        target.sent += static_cast<std::size_t>(result);
        // If 1 of the 3 bytes went out, the next send starts at offset 1 with 2 left.
        if (target.sent < sizeof StatusRequest) {
            backend.Send(target.connection, StatusRequest + target.sent,
                         sizeof StatusRequest - target.sent, target);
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
            owner.Ended(target, ReceiveFailed(static_cast<int>(-result)));
            return;
        }
        if (result == 0) {
            owner.Ended(target, ClosedByPrinter(target.received));
            return;
        }
        target.received += static_cast<std::size_t>(result);
        // After 20 of 32 bytes the next receive asks for 12 at offset 20. The deadline is not
        // renewed, so a printer that trickles its reply must still finish within the one bound.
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
        Cancel(target, ConnectFailed(common::sockets::TimedOutError()), false);
        return;
    }
    // A reply that began is a short one, never "no answer".
    Cancel(target, ReplyTimedOut(target.received, ReplyTimeout), false);
}

void NetworkExchange::Cancel(FleetTarget& target, native::Failure reason, bool silent)
{
    // The backend is asked only once and the first reason is kept. A later silent cancel can still
    // mute the result, but a later loud one cannot bring it back.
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

void NetworkExchange::Close(FleetTarget& target)
{
    // Makes a second Close harmless: without the test the budget would count the same connection
    // down twice.
    if (target.connection == IoBackend::NoConnection) {
        return;
    }
    backend.Close(target.connection);
    target.connection = IoBackend::NoConnection;
    budget.Closed();
}

} // namespace quor::fleet
