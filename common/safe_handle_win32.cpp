#include "common/safe_handle.h"

#include <windows.h>

namespace quor::common {

SafeHandle::~SafeHandle() { CloseHandle(handle); }

} // namespace quor::common
