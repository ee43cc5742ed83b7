/*
 * Collects everything that can fail on reading first, then applies it: the front hands over its
 * apply step, the targets are read, and only if neither threw are the polls reconfigured and the
 * front's step run. The outcome goes to the fleet state and the log either way. The mutex is held
 * over the whole call, log line included, so neither the log function nor the front may call
 * Reload again.
 */
#include "tools/exporter/core/reloader.h"

#include "tools/shared/cli_errors.h"

#include <chrono>
#include <stdexcept>

namespace tp7xx::exporter {

Reloader::Reloader(const TargetsConfig& config, FleetPoller& poller, FleetState& state,
                   LogFunction log, FrontReload front)
    : config(config), poller(poller), state(state), log(std::move(log)), front(std::move(front))
{
}

bool Reloader::Reload(std::string* why)
{
    const std::lock_guard<std::mutex> one(reloading);
    // Both files are read before either is applied, and every fault is told at once, so that
    // one reload shows the administrator all there is to mend.
    std::string reason;
    std::function<void()> applyFront;
    if (front) {
        try {
            applyFront = front();
        } catch (const std::exception& error) {
            reason = error.what();
        }
    }
    std::vector<cli::FleetTarget> targets;
    try {
        targets = config.Read();
    } catch (const std::exception& error) {
        // The front's reason comes first: with both files bad the text reads "front's reason;
        // targets' reason".
        reason += (reason.empty() ? "" : "; ") + std::string(error.what());
    }
    if (reason.empty()) {
        try {
            const std::size_t before = state.Ids().size();
            // Taken before the move below gives the vector away.
            const std::size_t after = targets.size();
            poller.Reconfigure(std::move(targets));
            // Runs only once Reconfigure has returned, so targets refused there leave the front as
            // it was.
            if (applyFront) {
                applyFront();
            }
            state.NoteReload(true, {}, std::chrono::system_clock::now());
            if (log) {
                log("tp7xx exporter: reloaded the configuration: " + std::to_string(after) +
                    " printers (were " + std::to_string(before) + ")");
            }
            return true;
        } catch (const cli::UsageError& error) {
            reason = error.what();
        } catch (const std::exception& error) {
            reason = std::string("cannot apply the targets: ") + error.what();
        }
    }
    state.NoteReload(false, reason, std::chrono::system_clock::now());
    if (log) {
        log("tp7xx exporter: reload failed, the configuration stays as it was: " + reason);
    }
    if (why != nullptr) {
        *why = reason;
    }
    return false;
}

} // namespace tp7xx::exporter
