#pragma once
// A stop flag that sleeping threads can wait on, so a server stops at once even in the middle of
// a slow-reply pause.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace tp7xx::sim {

class StopSignal {
public:
    void Raise()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            raised = true;
        }
        changed.notify_all();
    }
    bool Raised() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return raised;
    }
    // Sleeps for `ms` unless stopped first; true when stopped.
    bool WaitFor(std::uint32_t ms) const
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return raised; });
    }

private:
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    bool raised = false;
};

} // namespace tp7xx::sim
