#pragma once
// How many network exchanges may be in flight at once. Each holds a descriptor (its socket), out
// of what the process's descriptor limit leaves after a reserve for everything else it does, and
// never more than MostInFlight or the caller's own bound, so that no poll fails for want of one.
// When the system still says none is free, the bound drops to what is in flight: the exchanges
// that end free what the next ones need, and each that ends raises the bound again by one, up to
// where it started. Exchanges of suspect printers (whose last poll failed: a silent printer
// holds its descriptor for its whole reply bound) take at most half of the bound, so that the
// printers that answer always find room.
#include <cstddef>
#include <cstdint>

namespace quor::fleet {

class InFlightBudget {
public:
    static constexpr std::size_t MostInFlight = 4096;

    // maxInFlight: the caller's bound, 0 for none of its own.
    explicit InFlightBudget(std::size_t maxInFlight) : maxInFlight(maxInFlight) {}

    // The connections the event loop is made for.
    std::size_t Capacity() const;

    // Measures the descriptors anew, at the start of a run or a round.
    void Measure();
    // The bound the last Measure found.
    std::size_t Configured() const { return configured; }

    // Room for one more exchange, of a suspect printer or another.
    bool HasRoom(bool suspect) const
    {
        return inFlight < bound && (!suspect || suspects < SuspectBound());
    }
    std::size_t InFlight() const { return inFlight; }
    void Opened(bool suspect)
    {
        ++inFlight;
        suspects += suspect ? 1 : 0;
    }
    void Closed(bool suspect);
    // The system had no descriptor for a new exchange.
    void Starved();

private:
    const std::size_t maxInFlight;
    std::size_t configured = 0;
    std::size_t SuspectBound() const { return bound / 2 > 1 ? bound / 2 : 1; }

    std::size_t bound = 0;
    std::size_t inFlight = 0;
    std::size_t suspects = 0;
};

} // namespace quor::fleet
