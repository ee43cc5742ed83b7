#pragma once
// The threads a server starts per connection. Finished ones are joined on the next start, so a
// long soak does not pile up idle threads; JoinAll waits for the rest at shutdown.
#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace tp7xx::sim {

class ConnectionThreads {
public:
    ~ConnectionThreads() { JoinAll(); }

    void Start(std::function<void()> work)
    {
        std::lock_guard<std::mutex> lock(mutex);
        Reap();
        auto done = std::make_shared<std::atomic<bool>>(false);
        threads.push_back({std::thread([work = std::move(work), done] {
                               work();
                               *done = true;
                           }),
                           done});
    }

    // Waits until every thread started so far has finished and joins them; false when some
    // still run after `timeout`.
    bool WaitUntilIdle(std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                Reap();
                if (threads.empty())
                    return true;
            }
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    void JoinAll()
    {
        std::list<Entry> all;
        {
            std::lock_guard<std::mutex> lock(mutex);
            all.swap(threads);
        }
        for (auto& entry : all)
            if (entry.thread.joinable())
                entry.thread.join();
    }

private:
    struct Entry {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    void Reap()
    {
        for (auto it = threads.begin(); it != threads.end();) {
            if (*it->done) {
                it->thread.join();
                it = threads.erase(it);
            } else {
                ++it;
            }
        }
    }

    std::mutex mutex;
    std::list<Entry> threads;
};

} // namespace tp7xx::sim
