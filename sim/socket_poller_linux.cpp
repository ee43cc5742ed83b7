/*
 * Keeps the watched sockets in a kernel epoll set, and `watched` mirrors that set so that Set can
 * tell whether to add, change or remove a descriptor. The two must agree: the kernel forgets a
 * closed descriptor by itself, but its map entry would stay and turn a later add into a failing
 * change. Wait translates what epoll reports into events.
 */
#include "sim/socket_poller.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <sys/epoll.h>
#include <unistd.h>
#include <unordered_map>

namespace tp7xx::sim {
namespace {

std::uint32_t EpollEvents(unsigned interest)
{
    return (interest & SocketPoller::Readable ? EPOLLIN : 0u) |
           (interest & SocketPoller::Writable ? EPOLLOUT : 0u);
}

} // namespace

struct SocketPoller::Impl {
    int epoll = -1;
    std::unordered_map<int, unsigned> watched; // what each watched descriptor is set to
    // Caps one Wait at 256 events; with 300 sockets ready, the rest are still reported by later
    // calls.
    std::vector<epoll_event> ready = std::vector<epoll_event>(256);
};

SocketPoller::SocketPoller() : impl(std::make_unique<Impl>())
{
    impl->epoll = epoll_create1(EPOLL_CLOEXEC);
    if (impl->epoll < 0)
        throw std::runtime_error(std::string("epoll_create1: ") + std::strerror(errno));
}

SocketPoller::~SocketPoller() { close(impl->epoll); }

void SocketPoller::Set(std::intptr_t handle, unsigned interest, std::uint64_t key)
{
    const int fd = static_cast<int>(handle);
    const auto found = impl->watched.find(fd);
    if (interest == None) {
        if (found != impl->watched.end()) {
            epoll_ctl(impl->epoll, EPOLL_CTL_DEL, fd, nullptr);
            impl->watched.erase(found);
        }
        return;
    }
    epoll_event event{};
    event.events = EpollEvents(interest);
    event.data.u64 = key;
    const int operation = found == impl->watched.end() ? EPOLL_CTL_ADD : EPOLL_CTL_MOD;
    if (epoll_ctl(impl->epoll, operation, fd, &event) != 0)
        throw std::runtime_error(std::string("epoll_ctl: ") + std::strerror(errno));
    // Recorded only after epoll_ctl succeeded, so a failed add leaves no entry.
    impl->watched[fd] = interest;
}

void SocketPoller::Wait(std::vector<Event>& events, int timeoutMs)
{
    events.clear();
    const int count = epoll_wait(impl->epoll, impl->ready.data(),
                                 static_cast<int>(impl->ready.size()), timeoutMs);
    // A failed or interrupted wait gives -1 and leaves `events` empty, like a time-out.
    for (int i = 0; i < count; ++i) {
        const epoll_event& ready = impl->ready[static_cast<std::size_t>(i)];
        events.push_back({ready.data.u64, (ready.events & (EPOLLIN | EPOLLHUP | EPOLLERR)) != 0,
                          (ready.events & EPOLLOUT) != 0});
    }
}

} // namespace tp7xx::sim
