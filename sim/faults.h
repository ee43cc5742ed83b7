#pragma once
// Misbehaviour on purpose, for tests of the library's error paths: how a fault shapes the reply
// the printer would give. Several may be combined.
#include "sim/reply.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace tp7xx::sim {

struct Faults {
    // Commands are taken in and logged, but no reply byte is ever sent.
    bool neverAnswer = false;
    // After this many reply bytes on one connection the connection is closed (the reply that
    // crosses the limit is cut at it). Unset: never.
    std::optional<std::size_t> closeAfterReplyBytes;
    // Pause before each reply is sent.
    std::uint32_t replyDelayMs = 0;
    // Reply bytes go out one at a time, this long apart (the first one after replyDelayMs and
    // one interval): a printer that drips its reply. 0: each reply goes out at once.
    std::uint32_t dripIntervalMs = 0;
    // The connection ends with a reset (TCP RST) instead of an orderly close: where
    // closeAfterReplyBytes cuts it, or else as soon as the first reply is due, with none of it
    // sent. Channels without resets (the USB stand-ins) end as they end a close.
    bool reset = false;
    // Replies have the right length but wrong content (every byte inverted).
    bool garbage = false;
    // Replies are cut to half their length and the connection stays open.
    bool shortReply = false;

    bool Any() const
    {
        return neverAnswer || closeAfterReplyBytes || replyDelayMs != 0 || dripIntervalMs != 0 ||
               garbage || shortReply || reset;
    }
};

// The reply to one Feed as the faults make it: `bytes` are the answers of the commands that
// Feed completed, `sentBefore` the reply bytes the connection has carried so far (advanced by
// what this reply sends).
Reply ApplyFaults(const Faults& faults, Bytes bytes, std::size_t& sentBefore, bool endOfExchange);

} // namespace tp7xx::sim
