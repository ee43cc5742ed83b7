/*
 * Backs the exchanges' clock with the steady clock and a real sleep, so setting the system time
 * can neither shorten nor stretch a reply's deadline.
 */
#include "lcl/device_exchange_clock.h"

#include <thread>

namespace quor::lcl {
namespace {

class SystemClock : public ExchangeClock {
public:
    TimePoint Now() override { return std::chrono::steady_clock::now(); }
    void Pause(std::uint32_t milliseconds) override { SleepFor(milliseconds); }
};

} // namespace

ExchangeClock& SystemExchangeClock()
{
    static SystemClock clock;
    return clock;
}

void SleepFor(std::uint32_t milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace quor::lcl
