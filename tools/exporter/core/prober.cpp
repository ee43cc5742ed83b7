#include "tools/exporter/core/prober.h"

#include "fleet/fleet.h"
#include "tools/shared/fleet_target.h"
#include "tools/exporter/core/fleet_outcome.h"

#include <exception>
#include <new>
#include <string>

namespace tp7xx::exporter {
namespace {

using quor::fleet::PollResult;
using quor::fleet::ResultCode;

// Beyond every bound of the exchange itself (the lock's 5 s, the connect's and the reply's
// 10 s each), so that a probe reports the printer's reason rather than the round's.
constexpr std::chrono::seconds ProbeLimit{30};

PollResult Failed(ResultCode code, const std::string& message)
{
    PollResult result;
    result.code = code;
    result.message = message;
    result.due = quor::fleet::Clock::now();
    result.finished = result.due;
    return result;
}

} // namespace

Prober::Prober(bool network) : network(network) {}

std::optional<PollOutcome> Prober::Probe(const cli::Target& target)
{
    std::optional<PollResult> result;
    try {
        // One exchange: one in flight, one pool thread for a USB printer or a lookup.
        quor::fleet::Fleet fleet({1, 1, quor::fleet::Backend::Automatic});
        fleet.Add(cli::FleetTargetOf(target, network, ProbeLimit)); // a round has no interval
        {
            const std::lock_guard<std::mutex> hold(guard);
            if (stopping) {
                return std::nullopt;
            }
            running.insert(&fleet);
        }
        struct Unlisted {
            Prober& prober;
            quor::fleet::Fleet& fleet;
            ~Unlisted()
            {
                const std::lock_guard<std::mutex> hold(prober.guard);
                prober.running.erase(&fleet);
            }
        } unlisted{*this, fleet};
        fleet.PollRound(ProbeLimit, [&result](const PollResult& polled) { result = polled; });
        if (!result) {
            return std::nullopt;
        }
    } catch (const quor::fleet::InvalidTarget& error) {
        result = Failed(ResultCode::InvalidArgument, error.what());
    } catch (const std::bad_alloc&) {
        result = Failed(ResultCode::OutOfMemory, "out of memory");
    } catch (const std::exception& error) {
        result = Failed(ResultCode::System, std::string("cannot start the poll: ") + error.what());
    }
    return OutcomeOf(*result);
}

void Prober::Stop()
{
    const std::lock_guard<std::mutex> hold(guard);
    stopping = true;
    for (quor::fleet::Fleet* fleet : running) {
        fleet->Stop();
    }
}

std::size_t Prober::Running() const
{
    const std::lock_guard<std::mutex> hold(guard);
    return running.size();
}

} // namespace tp7xx::exporter
