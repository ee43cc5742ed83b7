#include "tools/exporter/core/reloader.h"

#include "tools/shared/cli_errors.h"

#include <chrono>
#include <stdexcept>

namespace tp7xx::exporter {

Reloader::Reloader(const TargetsConfig& config, FleetPoller& poller, FleetState& state,
                   LogFunction log)
    : config(config), poller(poller), state(state), log(std::move(log))
{
}

bool Reloader::Reload(std::string* why)
{
    const std::lock_guard<std::mutex> one(reloading);
    std::string reason;
    try {
        const std::size_t before = state.Ids().size();
        std::vector<cli::FleetTarget> targets = config.Read();
        const std::size_t after = targets.size();
        poller.Reconfigure(std::move(targets));
        state.NoteReload(true, {}, std::chrono::system_clock::now());
        if (log) {
            log("tp7xx exporter: reloaded the targets: " + std::to_string(after) +
                " printers (were " + std::to_string(before) + ")");
        }
        return true;
    } catch (const cli::UsageError& error) {
        reason = error.what();
    } catch (const std::exception& error) {
        reason = std::string("cannot apply the targets: ") + error.what();
    }
    state.NoteReload(false, reason, std::chrono::system_clock::now());
    if (log) {
        log("tp7xx exporter: reload failed, the printers stay as they were: " + reason);
    }
    if (why != nullptr) {
        *why = reason;
    }
    return false;
}

} // namespace tp7xx::exporter
