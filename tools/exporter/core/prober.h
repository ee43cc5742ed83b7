#pragma once
// /probe's polls: one configured printer polled on request, by the same engine, routes, lock and
// reasons as the background polls, through one round of a fleet of that printer alone. Each
// probe has its fleet for as long as it runs, so a shutdown can end every probe under way at
// once instead of waiting for a silent printer's reply bound.
#include "tools/shared/printer_target.h"
#include "tools/exporter/core/poll_outcome.h"

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <set>

namespace quor::fleet {
class Fleet;
}

namespace tp7xx::exporter {

class Prober {
public:
    // A queue over its TCP/IP port with `network`.
    explicit Prober(bool network);
    Prober(const Prober&) = delete;
    Prober& operator=(const Prober&) = delete;

    // Polls `target` now, on the calling thread, for as long as the exchange's own bounds allow.
    // None when Stop ended it (or came first). Never raises.
    std::optional<PollOutcome> Probe(const cli::Target& target);
    // Ends the probes under way and refuses new ones. Safe from any thread.
    void Stop();
    // Probes under way.
    std::size_t Running() const;

private:
    const bool network;
    mutable std::mutex guard;
    bool stopping = false;
    std::set<quor::fleet::Fleet*> running;
};

} // namespace tp7xx::exporter
