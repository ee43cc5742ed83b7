#pragma once
// What the engine tells a trace: each exchange's begin and end and every frame with its meaning.
// Events are collected under the engine's lock and delivered after it, so a slow callback holds
// up only its own caller.
#include "sim/bytes.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace tp7xx::sim {

using ConnectionId = std::uint64_t;

struct TraceEvent {
    enum class Kind { Begin, Frame, End };
    Kind kind = Kind::Frame;
    ConnectionId connection = 0;
    Bytes frame;         // Frame: the bytes of the command or print data block
    std::string meaning; // Frame: e.g. "status request (argument 1)"
    std::size_t replyLength = 0;
};

using TraceCallback = std::function<void(const TraceEvent&)>;

class TraceQueue {
public:
    void SetCallback(TraceCallback callback) { this->callback = std::move(callback); }
    bool Active() const { return static_cast<bool>(callback); }

    // Nothing is kept while no callback is set.
    void Note(ConnectionId id, TraceEvent::Kind kind, Bytes frame = {}, std::string meaning = {},
              std::size_t replyLength = 0);

    // Unlocks `lock` (the engine's) and hands the collected events to the callback.
    void Deliver(std::unique_lock<std::mutex>& lock);

private:
    TraceCallback callback;
    std::vector<TraceEvent> events;
};

} // namespace tp7xx::sim
