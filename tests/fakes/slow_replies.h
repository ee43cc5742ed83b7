#pragma once
// The printers whose reply is not complete in time, for the transports' slow tests: one that
// says nothing, and one that drips its reply a byte every 900 ms, which would hold a caller for
// minutes if each read had a bound of its own.
#include <atomic>
#include <chrono>
#include <thread>

namespace tp7xx::test {

struct SlowReply {
    const char* what;
    std::chrono::milliseconds dripEvery; // 0: nothing is sent
};

inline const SlowReply SlowReplies[] = {{"silent", std::chrono::milliseconds(0)},
                                        {"drip", std::chrono::milliseconds(900)}};

// Plays the printer's side until `done`: send(byte) once per drip interval.
template <class Send>
void PlaySlowReply(const SlowReply& reply, const std::atomic<bool>& done, Send send)
{
    while (reply.dripEvery.count() > 0 && !done) {
        std::this_thread::sleep_for(reply.dripEvery);
        send(0x55);
    }
}

} // namespace tp7xx::test
