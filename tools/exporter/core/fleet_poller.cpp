/*
 * Runs the fleet engine on a thread of its own and records its results in the shared FleetState.
 * The engine and the state number printers differently, so two maps, guarded by one mutex,
 * translate both ways and must change together. A result whose engine id is no longer mapped is
 * dropped, which is how a removed printer falls silent.
 */
#include "tools/exporter/core/fleet_poller.h"

#include "tools/exporter/core/fleet_outcome.h"
#include "tools/shared/cli_errors.h"
#include "tools/shared/fleet_target.h"

#include <utility>

namespace tp7xx::exporter {

using quor::fleet::TargetId;

FleetPoller::FleetPoller(FleetState& state, bool network, std::chrono::milliseconds interval)
    : state(state), network(network), interval(interval)
{
    // The printers are registered before the thread starts, so a refused target throws while there
    // is no thread to join.
    for (const PrinterId id : state.Ids()) {
        AddToEngine(id, *state.Target(id));
    }
    thread = std::thread([this] { Run(); });
}

FleetPoller::~FleetPoller() { Stop(); }

TargetId FleetPoller::AddToEngine(PrinterId id, const cli::FleetTarget& target)
{
    TargetId engineId = 0;
    try {
        engineId = fleet.Add(cli::FleetTargetOf(target.target, network, interval));
    } catch (const quor::fleet::InvalidTarget& refused) {
        throw cli::UsageError(target.text + ": " + refused.what());
    }
    const std::lock_guard<std::mutex> hold(ids);
    printerOf[engineId] = id;
    engineIdOf[id] = engineId;
    return engineId;
}

void FleetPoller::Reconfigure(std::vector<cli::FleetTarget> targets)
{
    // Held for the whole call, so two reconfigurations cannot interleave between the lookup in the
    // state and the update of the maps.
    const std::lock_guard<std::mutex> one(reconfiguring);
    // The new printers go to the engine first: one it refuses leaves everything as it was. The
    // ids stay locked until the state knows them, so that no first result is dropped.
    std::unique_lock<std::mutex> hold(ids);
    std::vector<TargetId> added;
    try {
        for (const auto& target : targets) {
            if (!state.Configured(target.text)) {
                added.push_back(fleet.Add(cli::FleetTargetOf(target.target, network, interval)));
            }
        }
    } catch (const quor::fleet::InvalidTarget& refused) {
        for (const TargetId engineId : added) {
            fleet.Remove(engineId);
        }
        const std::string text = targets[added.size()].text;
        throw cli::UsageError(text + ": " + refused.what());
    }
    const ConfigurationChange change = state.Configure(std::move(targets));
    // Pairs the two lists by position, so the state must report its additions in the order in
    // which they were given to the engine.
    for (std::size_t i = 0; i < change.added.size() && i < added.size(); ++i) {
        printerOf[added[i]] = change.added[i].first;
        engineIdOf[change.added[i].first] = added[i];
    }
    std::vector<TargetId> gone;
    for (const PrinterId id : change.removed) {
        const auto found = engineIdOf.find(id);
        if (found != engineIdOf.end()) {
            gone.push_back(found->second);
            printerOf.erase(found->second);
            engineIdOf.erase(found);
        }
    }
    // The maps no longer know the removed printers, so a result that arrives between here and the
    // removal is ignored.
    hold.unlock();
    for (const TargetId engineId : gone) {
        fleet.Remove(engineId);
    }
}

bool FleetPoller::PollNow(PrinterId id)
{
    TargetId engineId = 0;
    {
        const std::lock_guard<std::mutex> hold(ids);
        const auto found = engineIdOf.find(id);
        if (found == engineIdOf.end()) {
            return false;
        }
        engineId = found->second;
    }
    // A poll under way or waiting is shared, and the printer keeps its regular times.
    return fleet.PollNow(engineId);
}

void FleetPoller::Stop()
{
    fleet.Stop();
    // The check allows a second call, such as an explicit Stop followed by the destructor.
    if (thread.joinable()) {
        thread.join();
    }
}

std::string FleetPoller::Error() const
{
    // The ended flag is read first: it is set after the error is stored, so seeing it true makes
    // the error readable without a lock.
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
            PrinterId id = 0;
            {
                const std::lock_guard<std::mutex> hold(ids);
                const auto found = printerOf.find(result.target);
                if (found == printerOf.end()) {
                    return;
                }
                id = found->second;
            }
            // Recorded after the ids are released, so writing the result does not hold up PollNow
            // or Reconfigure.
            state.Record(id, OutcomeOf(result));
        });
    } catch (...) {
        error = std::current_exception();
        ended = true;
    }
}

} // namespace tp7xx::exporter
