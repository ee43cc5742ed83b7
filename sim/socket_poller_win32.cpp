/*
 * Watches sockets by handing WSAPoll one array of entries. `keys` runs parallel to `entries`, and
 * `position` gives each socket's index in both, so Set finds its entry without a search and Wait
 * reads the key at the index of a ready entry. All three must change together.
 */
#include "sim/socket_poller.h"

#include <thread>
#include <unordered_map>
#include <winsock2.h>

namespace tp7xx::sim {

// WSAPoll takes the whole set on every call; entries are kept in one array, and a removed one
// is replaced by the last.
struct SocketPoller::Impl {
    std::vector<WSAPOLLFD> entries;
    std::vector<std::uint64_t> keys;                  // beside entries
    std::unordered_map<SOCKET, std::size_t> position; // of each watched socket in entries
};

SocketPoller::SocketPoller() : impl(std::make_unique<Impl>()) {}

SocketPoller::~SocketPoller() = default;

void SocketPoller::Set(std::intptr_t handle, unsigned interest, std::uint64_t key)
{
    const SOCKET socket = static_cast<SOCKET>(handle);
    const auto found = impl->position.find(socket);
    if (interest == None) {
        if (found == impl->position.end())
            return;
        const std::size_t at = found->second;
        impl->position.erase(found);
        // With sockets A, B and C, removing A moves C to index 0 and updates its position before
        // the last slot is dropped. Removing C itself (2 + 1 == 3) needs no move.
        if (at + 1 != impl->entries.size()) {
            impl->entries[at] = impl->entries.back();
            impl->keys[at] = impl->keys.back();
            impl->position[impl->entries[at].fd] = at;
        }
        impl->entries.pop_back();
        impl->keys.pop_back();
        return;
    }
    const SHORT events = static_cast<SHORT>((interest & Readable ? POLLRDNORM : 0) |
                                            (interest & Writable ? POLLWRNORM : 0));
    if (found != impl->position.end()) {
        impl->entries[found->second].events = events;
        impl->keys[found->second] = key;
        return;
    }
    // The size before the push is the new entry's index, so this comes first.
    impl->position[socket] = impl->entries.size();
    impl->entries.push_back({socket, events, 0});
    impl->keys.push_back(key);
}

void SocketPoller::Wait(std::vector<Event>& events, int timeoutMs)
{
    events.clear();
    if (impl->entries.empty()) {
        // WSAPoll refuses an empty set.
        std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
        return;
    }
    const int count =
        WSAPoll(impl->entries.data(), static_cast<ULONG>(impl->entries.size()), timeoutMs);
    if (count <= 0)
        return;
    // WSAPoll returns only how many sockets are ready, so the whole array is scanned for entries
    // with nonzero `revents`.
    for (std::size_t i = 0; i < impl->entries.size(); ++i) {
        const SHORT got = impl->entries[i].revents;
        if (got == 0)
            continue;
        events.push_back({impl->keys[i], (got & (POLLRDNORM | POLLHUP | POLLERR)) != 0,
                          (got & POLLWRNORM) != 0});
    }
}

} // namespace tp7xx::sim
