/*
 * Picks the event loop on Windows: WSAPoll, also where io_uring was merely preferred, while a
 * choice that insists on a Linux loop raises.
 */
#include "fleet/io_backend.h"

#include "fleet/wsapoll_backend.h"

#include <stdexcept>

namespace quor::fleet {

std::unique_ptr<IoBackend> MakeIoBackend(Backend choice, std::size_t maxConnections)
{
    if (choice == Backend::Automatic || choice == Backend::WsaPoll ||
        choice == Backend::PreferIoUring) {
        return std::make_unique<WsaPollBackend>();
    }
    throw std::runtime_error("the fleet's epoll and io_uring loops are Linux's own");
}

} // namespace quor::fleet
