/*
 * Picks the event loop on Linux: epoll unless io_uring is asked for, and an exception for the
 * Windows loop. Only the io_uring loop is told how many connections to expect.
 */
#include "fleet/io_backend.h"

#include "common/log.h"
#include "common/unicode.h"
#include "fleet/epoll_backend.h"
#include "fleet/uring_backend.h"

#include <stdexcept>

namespace quor::fleet {

std::unique_ptr<IoBackend> MakeIoBackend(Backend choice, std::size_t maxConnections)
{
    switch (choice) {
    case Backend::Automatic:
    case Backend::Epoll:
        return std::make_unique<EpollBackend>();
    case Backend::IoUring:
        // Asked for outright, io_uring has no fallback: a refusal goes to the caller.
        return std::make_unique<UringBackend>(maxConnections);
    case Backend::PreferIoUring:
        // Only std::runtime_error leads to epoll; any other exception, such as std::bad_alloc,
        // still passes through.
        try {
            return std::make_unique<UringBackend>(maxConnections);
        } catch (const std::runtime_error& refused) {
            // Containers and hardened kernels often refuse io_uring; epoll does the same work
            // with a few more calls.
            common::Log::LogInformation(
                L"fleet: %s; polling with epoll",
                common::Utf8ToWide(refused.what(), std::char_traits<char>::length(refused.what()))
                    .c_str());
            return std::make_unique<EpollBackend>();
        }
    case Backend::WsaPoll:
        break;
    }
    throw std::runtime_error("the fleet's WSAPoll loop is Windows' own");
}

} // namespace quor::fleet
