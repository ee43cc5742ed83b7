#include "common/safe_handle.h"

#include <unistd.h>

namespace quor::common {

OsHandle SafeHandle::Invalid() { return -1; }

SafeHandle::SafeHandle(OsHandle handle) : handle(handle >= 0 ? handle : Invalid()) {}

bool SafeHandle::IsOpen() const { return handle >= 0; }

bool SafeHandle::Close()
{
    if (!IsOpen()) {
        return true;
    }
    // An interrupted close has still released the descriptor on Linux; retrying could close a
    // descriptor another thread has just been given.
    return close(Release()) == 0;
}

} // namespace quor::common
