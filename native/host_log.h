#pragma once
// The host's log callback (tp7xx_native_set_log_callback) as one of the library's sinks: every
// line in UTF-16 with its level, for the managed gateway's log event. It is independent of the
// C API's callback, so that a host using both gets each line once in each.
#include "native/export/tp7xx_native.h"

namespace quor::native {

// Registers the sink on the first callback, replaces the callback after that, and removes the
// sink for a null callback. Not thread-safe: the library's sink list is not locked.
void SetHostLogCallback(tp7xx_native_log_callback callback);

} // namespace quor::native
