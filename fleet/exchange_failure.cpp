/*
 * Words each way a network exchange can fail. Connect, send and read faults go through the native
 * helper for their step with a text from common; the round's limit, which belongs to no single
 * step, sets its result code and cause itself.
 */
#include "fleet/exchange_failure.h"

#include "common/descriptor_limit.h"
#include "common/socket_layer.h"
#include "common/tcp_failure_text.h"
#include "fleet/poll_result.h"

#include <cerrno>

namespace quor::fleet {

using native::Failure;

Failure ConnectFailed(int socketError)
{
    return native::ConnectionFailure(common::SocketErrorText(socketError));
}

Failure SendFailed(int socketError, std::size_t sent, std::size_t total)
{
    // No system error has the number 0, so it can mark a stalled send, which is told by its byte
    // counts instead.
    return native::SendFailure(socketError != 0 ? common::SocketErrorText(socketError)
                                                : common::TookNoMoreBytesText(sent, total));
}

Failure ReceiveFailed(int socketError)
{
    return native::ReadFailure(common::SocketErrorText(socketError));
}

Failure ClosedByPrinter(std::size_t received)
{
    return native::ReadFailure(common::ClosedByPrinterText(received, StatusRecordLength));
}

Failure ReplyTimedOut(std::size_t received, std::chrono::milliseconds bound)
{
    // No call failed here, so the time-out error is supplied by hand, along with how much of the
    // StatusRecordLength bytes arrived.
    return native::ReadFailure(
        common::UnfinishedReplyText(common::sockets::TimedOutError(), received, StatusRecordLength,
                                    static_cast<std::uint32_t>(bound.count())));
}

Failure NoDescriptorCameFree(std::chrono::milliseconds bound)
{
    // EMFILE stands in for the error of a socket call that was not made, so the text can describe
    // the descriptor limit.
    return native::ConnectionFailure(L"no descriptor came free within " +
                                     std::to_wstring(bound.count()) + L" ms (" +
                                     common::DescriptorLimitText(EMFILE) + L")");
}

Failure RoundTimeLimit(std::chrono::milliseconds limit)
{
    return native::MakeFailure(native::ResultCode::Timeout, native::Cause::TimedOut,
                               L"the round's time limit of " + std::to_wstring(limit.count()) +
                                   L" ms ran out first");
}

} // namespace quor::fleet
