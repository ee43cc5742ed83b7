#include "common/safe_handle.h"

#include <unistd.h>

namespace quor::common {

SafeHandle::~SafeHandle() { close(handle); }

} // namespace quor::common
