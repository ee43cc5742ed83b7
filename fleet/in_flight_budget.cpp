#include "fleet/in_flight_budget.h"

#include "common/descriptor_limit.h"

#include <algorithm>

namespace quor::fleet {
namespace {

// Descriptors kept free for everything else the process does (its log file, a lock opened for
// the first time, the resolver).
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
        const std::uint64_t left = use.softLimit > used ? use.softLimit - used : 1;
        room = static_cast<std::size_t>(std::min<std::uint64_t>(left, MostInFlight));
    }
    if (maxInFlight != 0) {
        room = std::min(room, maxInFlight);
    }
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

std::uint64_t InFlightBudget::LockRoom(std::size_t printers, unsigned perPrinter) const
{
    if (perPrinter == 0) {
        return 0;
    }
    const common::DescriptorUse use = common::CurrentDescriptorUse();
    if (use.softLimit == 0) {
        return UINT64_MAX;
    }
    const std::uint64_t wanted =
        DescriptorReserve + std::min<std::uint64_t>(printers, MostInFlight);
    const std::uint64_t used = use.open + wanted;
    return use.softLimit > used ? (use.softLimit - used) / perPrinter : 0;
}

} // namespace quor::fleet
