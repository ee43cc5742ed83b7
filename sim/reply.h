#pragma once
// What a server does with the outcome of one Feed, and how it paces the bytes.
#include "sim/bytes.h"

#include <cstdint>

namespace tp7xx::sim {

struct Reply {
    Bytes bytes;                      // send these (possibly none)
    std::uint32_t delayMs = 0;        // after waiting this long
    std::uint32_t dripIntervalMs = 0; // 0: all at once; else one byte per interval
    bool close = false;               // then close the connection
    bool reset = false;               // by a reset rather than an orderly close
    bool endOfExchange = false;       // a 1B 51 was among the bytes taken in
};

// Sends a reply's bytes as the faults shape them: after its delay, at once or one byte per drip
// interval. `wait(ms)` sleeps and answers false when the connection is to end instead (the
// server stops, the client has gone); `send(data, size)` answers false when the peer is gone.
// True when every byte went out.
template <class Wait, class Send>
bool SendPaced(const Reply& reply, Wait&& wait, Send&& send)
{
    if (reply.delayMs != 0 && !wait(reply.delayMs))
        return false;
    if (reply.bytes.empty())
        return true;
    if (reply.dripIntervalMs == 0)
        return send(reply.bytes.data(), reply.bytes.size());
    for (const std::uint8_t& byte : reply.bytes) {
        if (!wait(reply.dripIntervalMs) || !send(&byte, 1))
            return false;
    }
    return true;
}

} // namespace tp7xx::sim
