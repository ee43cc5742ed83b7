#include "tools/exporter/core/prober.h"

#include "tools/exporter/core/fleet_outcome.h"

#include <cstdio>

namespace tp7xx::exporter {
namespace {

std::string SecondsText(SteadyClock::duration duration)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", std::chrono::duration<double>(duration).count());
    return text;
}

} // namespace

Prober::Prober(const FleetState& state, PollNowFunction pollNow, std::chrono::milliseconds freshFor)
    : state(state), pollNow(std::move(pollNow)), freshFor(freshFor)
{
}

std::optional<PollOutcome> Prober::Probe(PrinterId id, SteadyClock::time_point deadline)
{
    if (stopping.load()) {
        return std::nullopt;
    }
    const SteadyClock::time_point start = SteadyClock::now();
    {
        const std::optional<std::uint64_t> polls = state.Polls(id);
        if (!polls) {
            return std::nullopt;
        }
        std::optional<PollOutcome> last = state.Last(id);
        if (last && last->result.finished + freshFor >= start) {
            return last;
        }
        struct Counted {
            std::atomic<std::size_t>& running;
            explicit Counted(std::atomic<std::size_t>& running) : running(running) { ++running; }
            ~Counted() { --running; }
        } counted(running);
        if (!pollNow(id)) {
            return std::nullopt;
        }
        std::optional<PollOutcome> outcome =
            state.WaitForPoll(id, *polls, deadline, [this] { return stopping.load(); });
        if (outcome || stopping.load() || !state.Polls(id)) {
            return outcome;
        }
    }
    const SteadyClock::time_point end = SteadyClock::now();
    return FailedOutcome(quor::native::ResultCode::Timeout, quor::native::Cause::TimedOut,
                         "the printer did not answer within the probe's " +
                             SecondsText(deadline - start) +
                             " s (the scrape's time-out less the offset); its poll goes on",
                         start, end);
}

void Prober::Stop()
{
    stopping = true;
    state.Wake();
}

} // namespace tp7xx::exporter
