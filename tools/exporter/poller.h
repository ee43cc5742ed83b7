#pragma once
// How the exporter has its printers polled: a target goes in, and later its outcome (a record or
// the reason there is none) comes out, on the poller's own threads. The caller never waits for a
// printer. Today a bounded pool over the library's blocking calls does it; a poller built on one
// event loop fits the same shape.
#include "tools/cli/targets.h"
#include "tools/exporter/poll_outcome.h"

#include <functional>

namespace tp7xx::exporter {

class Poller {
public:
    using Done = std::function<void(PollOutcome)>;

    virtual ~Poller() = default;
    // Returns at once; `done` is called once, from one of the poller's threads, when the poll
    // ends. A poller that is destroyed drops the polls it has not begun (their `done` is never
    // called) and waits for those under way.
    virtual void Poll(const cli::Target& target, Done done) = 0;
};

} // namespace tp7xx::exporter
