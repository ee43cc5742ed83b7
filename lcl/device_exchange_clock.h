#pragma once
// The time the exchanges run on: the protocol's fixed pauses, taken on the calling thread, and
// the clock that bounds a reply. Device classes reach it through their Clock() operation, so a
// test can journal the pauses and move time on without waiting.
#include <chrono>
#include <cstdint>

namespace quor::lcl {

class ExchangeClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~ExchangeClock() = default;
    virtual TimePoint Now() = 0;
    // Blocks the calling thread; whatever it holds (the printer access lock) stays held.
    virtual void Pause(std::uint32_t milliseconds) = 0;
};

// The steady clock and a sleep of the calling thread. Keeps no state, so one serves every thread.
ExchangeClock& SystemExchangeClock();

// The system clock's pause, for callers that hand a pause on (the confirmation of a network
// configuration pauses between read-backs with no device operation running).
void SleepFor(std::uint32_t milliseconds);

} // namespace quor::lcl
