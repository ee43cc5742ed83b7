#pragma once
// The C caller's log callback as one of the library's sinks. The library's sink list is not
// locked, so this is set and removed while no other thread is inside the library (tp7xx.h says
// so to the caller).
#include "native/export/tp7xx.h"

namespace quor::capi {

// Registers the sink on the first callback, replaces the callback after that, and removes the
// sink for a null callback.
void SetLogCallback(tp7xx_log_callback callback, void* context);

} // namespace quor::capi
