#pragma once
// The failures of the network exchange the loop runs itself (a non-blocking connect, the status
// request, the reply), in the causes and words a single status call's transport gets for the same
// fault: each is the transport's own message for it (common/tcp_failure_text.h), told as
// FailureOf tells the transport's errors. A refused, silent or half-answering printer so reads the
// same in `tp7xx watch` and the exporter as in `tp7xx status`, doctor and the C API.
#include "route/failure.h"

#include <chrono>
#include <cstddef>

namespace quor::fleet {

// The socket could not be made or connected (`socketError`, a time-out among them).
native::Failure ConnectFailed(int socketError);
// The request could not be sent: `socketError`, or 0 for a connection that took no more bytes
// after `sent` of `total`.
native::Failure SendFailed(int socketError, std::size_t sent, std::size_t total);
// Reading the reply failed with `socketError`.
native::Failure ReceiveFailed(int socketError);
// The printer closed the connection after `received` bytes of the reply.
native::Failure ClosedByPrinter(std::size_t received);
// The reply was not complete within `bound` of the request; `received` bytes of it came.
native::Failure ReplyTimedOut(std::size_t received, std::chrono::milliseconds bound);
// Every exchange in flight held its descriptor for `bound` and none came free for this one.
native::Failure NoDescriptorCameFree(std::chrono::milliseconds bound);
// A round ended (PollRound's time limit) before the printer's poll did.
native::Failure RoundTimeLimit(std::chrono::milliseconds limit);

} // namespace quor::fleet
