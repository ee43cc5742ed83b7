/*
 * Keeps one owner per handle: moves go through Release, which empties the source, so its
 * destructor closes nothing.
 */
#include "common/safe_handle.h"

#include <utility>

namespace quor::common {

SafeHandle::SafeHandle() : handle(Invalid()) {}

SafeHandle::~SafeHandle() { Close(); }

SafeHandle::SafeHandle(SafeHandle&& other) noexcept : handle(other.Release()) {}

SafeHandle& SafeHandle::operator=(SafeHandle&& other) noexcept
{
    // Without this test a self-move would close the handle it should keep.
    if (this != &other) {
        Close();
        handle = other.Release();
    }
    return *this;
}

OsHandle SafeHandle::Release() { return std::exchange(handle, Invalid()); }

} // namespace quor::common
