#pragma once
// One of at most a number of things at once (probes, bcrypt checks): counted for as long as it
// lives, and taken only while fewer than the limit are; what is beyond is answered at once (a
// 503), never kept waiting.
#include <atomic>
#include <cstddef>

namespace tp7xx::exporter::web {

class CountedSlot {
public:
    CountedSlot(std::atomic<std::size_t>& count, std::size_t limit) : count(count)
    {
        taken = count.fetch_add(1) < limit;
    }
    ~CountedSlot() { count.fetch_sub(1); }
    CountedSlot(const CountedSlot&) = delete;
    CountedSlot& operator=(const CountedSlot&) = delete;

    bool Taken() const { return taken; }

private:
    std::atomic<std::size_t>& count;
    bool taken = false;
};

} // namespace tp7xx::exporter::web
