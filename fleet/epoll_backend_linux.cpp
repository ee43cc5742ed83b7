#include "fleet/epoll_backend.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace quor::fleet {
namespace {

int Descriptor(IoBackend::Connection connection) { return static_cast<int>(connection); }

[[noreturn]] void Refused(const char* call)
{
    throw std::runtime_error(std::string("the fleet's epoll loop: ") + call +
                             " failed: " + std::strerror(errno));
}

} // namespace

EpollBackend::EpollBackend()
{
    epoll = epoll_create1(EPOLL_CLOEXEC);
    if (epoll < 0) {
        Refused("epoll_create1");
    }
    wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake < 0) {
        // close may overwrite errno, and Refused builds its text from it.
        const int error = errno;
        close(epoll);
        errno = error;
        Refused("eventfd");
    }
    epoll_event event{};
    // Without EPOLLET the wake descriptor is level-triggered: it keeps ending waits until Poll has
    // read its counter down.
    event.events = EPOLLIN;
    event.data.u64 = WakeMark;
    epoll_ctl(epoll, EPOLL_CTL_ADD, wake, &event);
}

EpollBackend::~EpollBackend()
{
    close(wake);
    close(epoll);
}

void EpollBackend::Watch(Entry& entry)
{
    // Edge-triggered for both directions, registered once: the connect's completion, the reply's
    // arrival and a hang-up each come as one event, with no further epoll_ctl per step.
    if (entry.watched) {
        return;
    }
    epoll_event event{};
    event.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;
    event.data.u64 = static_cast<std::uint64_t>(entry.connection);
    if (epoll_ctl(epoll, EPOLL_CTL_ADD, Descriptor(entry.connection), &event) == 0) {
        entry.watched = true;
        return;
    }
    // The kernel keeps no room for the registration: the connection fails as a call would.
    Ready(entry.connection, {false, false, true, false});
}

void EpollBackend::Poll(std::uint32_t timeoutMs)
{
    const int timeout = timeoutMs > 0x7fffffffU ? 0x7fffffff : static_cast<int>(timeoutMs);
    const int count = epoll_wait(epoll, events, MaxEvents, timeout);
    for (int i = 0; i < count; ++i) {
        const epoll_event& event = events[i];
        if (event.data.u64 == WakeMark) {
            std::uint64_t drained = 0;
            while (read(wake, &drained, sizeof drained) > 0) {
            }
            continue;
        }
        const bool failed = (event.events & (EPOLLERR | EPOLLHUP)) != 0;
        Ready(static_cast<Connection>(event.data.u64),
              {(event.events & (EPOLLIN | EPOLLRDHUP)) != 0, (event.events & EPOLLOUT) != 0, failed,
               (event.events & EPOLLERR) != 0});
    }
}

void EpollBackend::Wake() noexcept
{
    const std::uint64_t one = 1;
    // A full counter already wakes the loop.
    [[maybe_unused]] const ssize_t written = write(wake, &one, sizeof one);
}

} // namespace quor::fleet
