#include "tools/exporter/core/fleet_poller.h"

#include "tools/shared/cli_errors.h"
#include "tools/shared/fleet_target.h"
#include "tools/exporter/core/fleet_outcome.h"

namespace tp7xx::exporter {

FleetPoller::FleetPoller(FleetState& state, bool network, std::chrono::milliseconds interval)
    : state(state)
{
    for (std::size_t i = 0; i < state.Size(); ++i) {
        const cli::FleetTarget& target = state.Target(i);
        try {
            indexOf.emplace(fleet.Add(cli::FleetTargetOf(target.target, network, interval)), i);
        } catch (const quor::fleet::InvalidTarget& refused) {
            throw cli::UsageError(target.text + ": " + refused.what());
        }
    }
    thread = std::thread([this] { Run(); });
}

FleetPoller::~FleetPoller() { Stop(); }

void FleetPoller::Stop()
{
    fleet.Stop();
    if (thread.joinable()) {
        thread.join();
    }
}

std::string FleetPoller::Error() const
{
    if (!ended.load() || !error) {
        return {};
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& raised) {
        return raised.what();
    } catch (...) {
        return "an unknown error";
    }
}

void FleetPoller::Run()
{
    try {
        // On the engine's thread: converting a result and writing it down do not block.
        fleet.Run([this](const quor::fleet::PollResult& result) {
            const auto index = indexOf.find(result.target);
            if (index != indexOf.end()) {
                state.Record(index->second, OutcomeOf(result));
            }
        });
    } catch (...) {
        error = std::current_exception();
        ended = true;
    }
}

} // namespace tp7xx::exporter
