#pragma once
// The round's exposition for /metrics: made at most once a round (at most once a second) and
// shared by every scraper, kept only gzip-compressed (the text is compressed as it is rendered,
// so it is never whole in memory: 22 MB at 4000 printers is about 1 MB so). It is made on a
// thread of its own, never on a scraper's: a scrape that finds the last one old waits for the
// next without holding a thread, and the renderings' many small blocks always come from the same
// thread's memory, so no other thread's arena keeps an exposition's worth of them.
#include "tools/exporter/core/fleet_state.h"
#include "tools/exporter/gzip_text.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tp7xx::exporter {

class ExpositionCache {
public:
    // The exposition in hand, or null when the cache stopped first (or could not make one). It
    // must not block.
    using Ready = std::function<void(std::shared_ptr<const GzipText>)>;

    // A new exposition is made once the last one is `maxAge` old and the fleet has changed
    // since (or, for the process's own figures, once it is a minute old).
    ExpositionCache(const FleetState& state, std::chrono::milliseconds maxAge);
    ~ExpositionCache();
    ExpositionCache(const ExpositionCache&) = delete;
    ExpositionCache& operator=(const ExpositionCache&) = delete;

    // Calls `ready` once with the round's exposition: on the calling thread when the last one
    // is still the round's, else from the cache's thread once the next one is made.
    void Get(Ready ready);
    // Answers whoever waits with null and ends the thread. Idempotent.
    void Stop();

private:
    bool Stale(SteadyClock::time_point now) const; // under `guard`
    void Run();

    const FleetState& state;
    const std::chrono::milliseconds maxAge;
    std::mutex guard;
    std::condition_variable wanted;
    std::vector<Ready> waiting;
    std::shared_ptr<const GzipText> last;
    std::uint64_t lastVersion = 0;
    SteadyClock::time_point lastMade{};
    bool stopping = false;
    std::thread thread;
};

} // namespace tp7xx::exporter
