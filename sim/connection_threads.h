#pragma once
// The threads a server starts per connection. Finished ones are joined on the next start, so a
// long soak does not pile up idle threads; JoinAll waits for the rest at shutdown.
#include <atomic>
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
