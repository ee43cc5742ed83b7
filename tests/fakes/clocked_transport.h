#pragma once
// A transport on a clock that the test moves, to show a bound of the transport without waiting
// for it: every deadline the transport sets or checks is seen `shift` later than it is.
#include <chrono>

namespace tp7xx::test {

template <class Transport>
class ClockedTransport : public Transport {
public:
    using Transport::Transport;
    std::chrono::steady_clock::time_point Now() const override
    {
        return std::chrono::steady_clock::now() + shift;
    }
    std::chrono::steady_clock::duration shift{};
};

} // namespace tp7xx::test
