/*
 * Renders the metrics on one background thread and hands the same compressed text to all who wait
 * for it. Get answers at once from the last text, or queues the callback and wakes Run, which
 * renders without the lock, stores the result and empties the queue. One mutex guards the queue,
 * the last text and the stop flag, and callbacks are called with it released.
 */
#include "tools/exporter/exposition_cache.h"

#include "tools/exporter/core/process_figures.h"
#include "tools/exporter/metrics_text.h"

namespace tp7xx::exporter {
namespace {

// The process's own figures in an exposition of a fleet that has not changed are at most this
// old.
constexpr std::chrono::minutes LongestAge(1);

} // namespace

// The thread is the last member, so everything Run reads is built before it starts.
ExpositionCache::ExpositionCache(const FleetState& state, std::chrono::milliseconds maxAge)
    : state(state), maxAge(maxAge), thread([this] { Run(); })
{
}

ExpositionCache::~ExpositionCache() { Stop(); }

bool ExpositionCache::Stale(SteadyClock::time_point now) const
{
    if (!last) {
        return true;
    }
    const SteadyClock::duration age = now - lastMade;
    // With a limit of 1 s, a text 30 s old still serves an unchanged fleet; a changed fleet makes
    // it stale from 1 s on, and at 60 s it is stale either way.
    return (age >= maxAge && state.Version() != lastVersion) || age >= LongestAge;
}

void ExpositionCache::Get(Ready ready)
{
    std::shared_ptr<const GzipText> fresh;
    {
        const std::lock_guard<std::mutex> hold(guard);
        if (!stopping && Stale(SteadyClock::now())) {
            waiting.push_back(std::move(ready));
            wanted.notify_one();
            return;
        }
        fresh = stopping ? nullptr : last;
    }
    ready(std::move(fresh));
}

void ExpositionCache::Run()
{
    std::unique_lock<std::mutex> hold(guard);
    for (;;) {
        wanted.wait(hold, [this] { return stopping || !waiting.empty(); });
        if (stopping) {
            return;
        }
        std::shared_ptr<const GzipText> made = last;
        if (Stale(SteadyClock::now())) {
            hold.unlock();
            const SteadyClock::time_point now = SteadyClock::now();
            // Read before the snapshot: a change arriving in between costs one more rendering at
            // most, whereas the other order could record it as rendered when it was not.
            const std::uint64_t version = state.Version();
            try {
                GzipWriter gzip(made ? made->bytes.size() : 0);
                RenderMetrics(state.Snapshot(now), ReadProcessFigures(),
                              [&gzip](std::string_view piece) { gzip.Write(piece); });
                made = gzip.Finish();
            } catch (const std::exception&) {
                made = nullptr; // out of memory: these scrapes fail, the next ones try again
            }
            hold.lock();
            if (made) {
                last = made;
                lastVersion = version;
                lastMade = now;
            }
        }
        // Whoever came while it was made gets it too: it is the newest there is.
        std::vector<Ready> answered;
        answered.swap(waiting);
        hold.unlock();
        for (const Ready& ready : answered) {
            ready(made);
        }
        hold.lock();
    }
}

// Once the flag is set Get queues nothing more, so the swap catches all who wait. It must not be
// called from a callback on the cache's own thread, which cannot join itself.
void ExpositionCache::Stop()
{
    std::vector<Ready> answered;
    {
        const std::lock_guard<std::mutex> hold(guard);
        stopping = true;
        answered.swap(waiting);
    }
    wanted.notify_all();
    for (const Ready& ready : answered) {
        ready(nullptr);
    }
    if (thread.joinable()) {
        thread.join();
    }
}

} // namespace tp7xx::exporter
