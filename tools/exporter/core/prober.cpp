/*
 * Answers probes for a printer with a result that is fresh enough, or else with the next poll to
 * end. A waiting probe sits in pending and, by its deadline, in byDeadline; a watch on the fleet
 * state, the deadline thread or Stop ends it. Whichever takes it out of pending under the lock
 * calls its callback, so it is answered once. Callbacks run without the lock.
 */
#include "tools/exporter/core/prober.h"

#include "tools/exporter/core/fleet_outcome.h"

#include <cstdio>
#include <future>
#include <memory>
#include <vector>

namespace tp7xx::exporter {
namespace {

// Three significant digits without trailing zeros: 9.5 s gives "9.5", 10 s gives "10".
std::string SecondsText(SteadyClock::duration duration)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", std::chrono::duration<double>(duration).count());
    return text;
}

PollOutcome TimedOut(SteadyClock::time_point start, SteadyClock::time_point deadline)
{
    return FailedOutcome(quor::native::ResultCode::Timeout, quor::native::Cause::TimedOut,
                         "the printer did not answer within the probe's " +
                             SecondsText(deadline - start) +
                             " s (the scrape's time-out less the offset); its poll goes on",
                         start, SteadyClock::now());
}

} // namespace

Prober::Prober(const FleetState& state, PollNowFunction pollNow, std::chrono::milliseconds freshFor)
    : state(state), pollNow(std::move(pollNow)), freshFor(freshFor),
      deadlines([this] { RunDeadlines(); })
{
}

Prober::~Prober() { Stop(); }

// The poll count is read before the last result. A poll ending between the two reads is then
// either seen as fresh or answers the watch at once, because the count has moved past the one
// noted.
void Prober::Probe(PrinterId id, SteadyClock::time_point deadline, ProbeDone done)
{
    const SteadyClock::time_point start = SteadyClock::now();
    const std::optional<std::uint64_t> polls = state.Polls(id);
    if (!polls) {
        done(std::nullopt);
        return;
    }
    std::optional<PollOutcome> last = state.Last(id);
    // With freshFor at 5 s, a result that ended 3 s ago is returned directly and no poll is asked
    // for.
    if (last && last->result.finished + freshFor >= start) {
        done(std::move(last));
        return;
    }
    std::uint64_t number = 0;
    bool wake = false;
    {
        std::unique_lock<std::mutex> hold(guard);
        if (stopping) {
            // Released first, so that the callback can use the prober again.
            hold.unlock();
            done(std::nullopt);
            return;
        }
        number = nextNumber++;
        // Entered before the watch exists, since the watch may call Finish at once and must find
        // the probe. The watch number stays 0 until it is known.
        pending.emplace(number, Pending{id, start, deadline, std::move(done), 0});
        byDeadline.emplace(deadline, number);
        // The deadline thread wakes by itself by then: a probe after another of the same
        // time-out (the common case) costs it no wake-up, and the prober's caller no system call.
        wake = deadline < wakeAt;
    }
    if (wake) {
        changed.notify_all();
    }
    // The watch before the poll is asked for, so that no result can come unseen between them.
    const std::uint64_t watch =
        state.WatchPoll(id, *polls, [this, number](const std::optional<PollOutcome>& outcome) {
            Finish(number, outcome);
        });
    {
        const std::lock_guard<std::mutex> hold(guard);
        const auto found = pending.find(number);
        // The probe may have been answered by now. Its watch number is then not stored, and a
        // later call of that watch finds nothing to finish.
        if (found != pending.end()) {
            found->second.watch = watch;
        }
    }
    // When the poll is refused no result may ever come, so the probe ends with none now instead of
    // at its deadline.
    if (!pollNow(id)) {
        Finish(number, std::nullopt);
    }
}

std::optional<PollOutcome> Prober::Probe(PrinterId id, SteadyClock::time_point deadline)
{
    // Shared because std::function needs a copyable callable and a promise can only be moved.
    auto answer = std::make_shared<std::promise<std::optional<PollOutcome>>>();
    std::future<std::optional<PollOutcome>> outcome = answer->get_future();
    Probe(id, deadline,
          [answer](std::optional<PollOutcome> result) { answer->set_value(std::move(result)); });
    return outcome.get();
}

void Prober::Finish(std::uint64_t number, std::optional<PollOutcome> outcome)
{
    Pending probe;
    {
        const std::lock_guard<std::mutex> hold(guard);
        const auto found = pending.find(number);
        // Another path has already taken the probe and answers it.
        if (found == pending.end()) {
            return;
        }
        probe = std::move(found->second);
        pending.erase(found);
        // Several probes can share a deadline, so the entry is picked by its number.
        const auto range = byDeadline.equal_range(probe.deadline);
        for (auto entry = range.first; entry != range.second; ++entry) {
            if (entry->second == number) {
                byDeadline.erase(entry);
                break;
            }
        }
    }
    // An outcome means the watch has been called already; only without one may it still be
    // waiting.
    if (probe.watch != 0 && !outcome) {
        state.CancelWatch(probe.watch);
    }
    probe.done(std::move(outcome));
}

void Prober::RunDeadlines()
{
    std::unique_lock<std::mutex> hold(guard);
    while (!stopping) {
        if (byDeadline.empty()) {
            // With the latest possible time here, any real deadline that is added counts as
            // earlier and wakes the thread.
            wakeAt = SteadyClock::time_point::max();
            changed.wait(hold);
            continue;
        }
        const SteadyClock::time_point next = byDeadline.begin()->first;
        if (SteadyClock::now() < next) {
            wakeAt = next;
            // A wake-up may come early or for a new, nearer deadline, so the loop looks at the
            // first entry again instead of assuming that time is up.
            changed.wait_until(hold, next);
            continue;
        }
        const std::uint64_t number = byDeadline.begin()->second;
        byDeadline.erase(byDeadline.begin());
        const auto found = pending.find(number);
        if (found == pending.end()) {
            continue;
        }
        Pending probe = std::move(found->second);
        pending.erase(found);
        // Released for the cancel and the callback, then taken again; the loop reads the tables
        // afresh afterwards, as they may have changed meanwhile.
        hold.unlock();
        if (probe.watch != 0) {
            state.CancelWatch(probe.watch);
        }
        probe.done(TimedOut(probe.start, probe.deadline));
        hold.lock();
    }
}

// Waiting probes are moved out under the lock and answered with none outside it. Once stopping is
// set, a new probe that would have to wait is answered the same way. A repeated call finds nothing
// left to answer.
void Prober::Stop()
{
    std::vector<Pending> ended;
    {
        const std::lock_guard<std::mutex> hold(guard);
        stopping = true;
        for (auto& entry : pending) {
            ended.push_back(std::move(entry.second));
        }
        pending.clear();
        byDeadline.clear();
    }
    changed.notify_all();
    for (Pending& probe : ended) {
        if (probe.watch != 0) {
            state.CancelWatch(probe.watch);
        }
        probe.done(std::nullopt);
    }
    // A callback run by the deadline thread may end up here, and a thread cannot join itself.
    if (deadlines.joinable() && deadlines.get_id() != std::this_thread::get_id()) {
        deadlines.join();
    }
}

std::size_t Prober::Running() const
{
    const std::lock_guard<std::mutex> hold(guard);
    return pending.size();
}

} // namespace tp7xx::exporter
