/*
 * Shapes one reply in a fixed order: content faults first, then the cut at the connection's byte
 * limit, and last the running total, which counts only what is left to send.
 */
#include "sim/faults.h"

#include <utility>

namespace tp7xx::sim {

// Faults change each command's reply, then the connection's total.
Reply ApplyFaults(const Faults& faults, Bytes bytes, std::size_t& sentBefore, bool endOfExchange)
{
    Reply reply;
    reply.endOfExchange = endOfExchange;
    // Nothing to send means no delay and no close either, so a reset waits for a command that has
    // an answer.
    if (faults.neverAnswer || bytes.empty())
        return reply;
    if (faults.garbage)
        for (auto& byte : bytes)
            byte = static_cast<std::uint8_t>(~byte);
    if (faults.shortReply)
        bytes.resize(bytes.size() / 2);
    // A reset without a limit comes before the first reply byte.
    const std::optional<std::size_t> limit =
        faults.closeAfterReplyBytes ? faults.closeAfterReplyBytes
                                    : (faults.reset ? std::optional<std::size_t>(0) : std::nullopt);
    if (limit) {
        const std::size_t room = *limit > sentBefore ? *limit - sentBefore : 0;
        // With limit 10 and 8 sent, room is 2: a 5-byte reply is cut to 2, and a 2-byte reply
        // closes too.
        if (bytes.size() >= room) {
            bytes.resize(room);
            reply.close = true;
            reply.reset = faults.reset;
        }
    }
    sentBefore += bytes.size();
    reply.bytes = std::move(bytes);
    reply.delayMs = faults.replyDelayMs;
    reply.dripIntervalMs = faults.dripIntervalMs;
    return reply;
}

} // namespace tp7xx::sim
