// The simulator's engine on arbitrary byte streams in arbitrary splits, over several
// connections, some of them overlapping: it must never crash or hang, and its wire log must hold
// every byte received, in arrival order.
#include "sim/engine.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void Require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    tp7xx::sim::Engine engine;
    // The configuration delay's clock moves only when the input says so.
    auto now = tp7xx::sim::Clock::time_point{};
    engine.SetClock([&now] { return now; });
    engine.SetConfigurationDelayMs(input.ConsumeIntegralInRange<std::uint32_t>(0, 3000));
    std::vector<tp7xx::sim::ConnectionId> open;
    std::vector<std::uint8_t> sent;
    while (input.remaining_bytes() > 0) {
        switch (input.ConsumeIntegralInRange<int>(0, 7)) {
        case 0:
            open.push_back(engine.BeginExchange());
            break;
        case 1:
            if (!open.empty()) {
                engine.EndExchange(open.front());
                open.erase(open.begin());
            }
            break;
        case 2:
            now += std::chrono::milliseconds(input.ConsumeIntegralInRange<int>(0, 4000));
            break;
        default: {
            const auto piece =
                input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange<std::size_t>(0, 80));
            if (open.empty()) {
                open.push_back(engine.BeginExchange());
            }
            const auto which = input.ConsumeIntegralInRange<std::size_t>(0, open.size() - 1);
            engine.Feed(open[which], piece.data(), piece.size());
            sent.insert(sent.end(), piece.begin(), piece.end());
            break;
        }
        }
    }
    for (const auto connection : open) {
        engine.EndExchange(connection);
    }
    Require(engine.WireLog() == sent);
    return 0;
}
