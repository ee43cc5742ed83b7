/*
 * Makes the fleet loop's I/O backend on Windows: WSAPoll for Automatic or WsaPoll, a
 * std::runtime_error for any other choice.
 */
#include "fleet/io_backend.h"

#include "fleet/wsapoll_backend.h"

#include <stdexcept>

namespace quor::fleet {

std::unique_ptr<IoBackend> MakeIoBackend(Backend choice)
{
    if (choice == Backend::Automatic || choice == Backend::WsaPoll) {
        return std::make_unique<WsaPollBackend>();
    }
    throw std::runtime_error("the fleet's epoll loop is Linux's own");
}

} // namespace quor::fleet
