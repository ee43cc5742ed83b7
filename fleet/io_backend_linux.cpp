/*
 * Makes the fleet loop's I/O backend on Linux: epoll for Automatic or Epoll, a std::runtime_error
 * for any other choice.
 */
#include "fleet/io_backend.h"

#include "fleet/epoll_backend.h"

#include <stdexcept>

namespace quor::fleet {

std::unique_ptr<IoBackend> MakeIoBackend(Backend choice)
{
    if (choice == Backend::Automatic || choice == Backend::Epoll) {
        return std::make_unique<EpollBackend>();
    }
    throw std::runtime_error("the fleet's WSAPoll loop is Windows' own");
}

} // namespace quor::fleet
