#include "fleet/in_flight_budget.h"

#include "common/descriptor_limit.h"

#include <algorithm>

namespace quor::fleet {
namespace {

// Descriptors kept free for everything else the process does (its log file, the lock's tables,
// at most 33 and each opened on its first use, the resolver, the spooler's questions).
constexpr std::uint64_t DescriptorReserve = 64;

} // namespace

std::size_t InFlightBudget::Capacity() const
{
    return maxInFlight != 0 ? std::min(maxInFlight, MostInFlight) : MostInFlight;
}

void InFlightBudget::Measure()
{
    const common::DescriptorUse use = common::CurrentDescriptorUse();
    std::size_t room = MostInFlight;
    if (use.softLimit != 0) {
        const std::uint64_t used = use.open + DescriptorReserve;
        // With a limit of 1024 and 100 open, used is 164 and left is 860. Comparing first keeps
        // the unsigned subtraction from wrapping.
        const std::uint64_t left = use.softLimit > used ? use.softLimit - used : 1;
        room = static_cast<std::size_t>(std::min<std::uint64_t>(left, MostInFlight));
    }
    if (maxInFlight != 0) {
        room = std::min(room, maxInFlight);
    }
    // At least one, since a bound of 0 would make HasRoom false for good.
    configured = std::max<std::size_t>(room, 1);
    bound = configured;
}

void InFlightBudget::Closed(bool suspect)
{
    --inFlight;
    suspects -= suspect ? 1 : 0;
    if (bound < configured) {
        ++bound;
    }
}

void InFlightBudget::Starved() { bound = std::max<std::size_t>(inFlight, 1); }

} // namespace quor::fleet
