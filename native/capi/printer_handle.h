#pragma once
// The object behind a C handle: the target it was opened for, nothing more, so that threads can
// share it (see tp7xx.h).
#include "native/capi/printer_target.h"
#include "native/export/tp7xx.h"

struct tp7xx_printer {
    quor::capi::PrinterTarget target;
};

namespace quor::lcl {
class ISetupApi;
}

namespace quor::capi {

// tp7xx_open_queue over another USB enumeration than the system's (setupApi must outlive the
// handle); tp7xx_open_queue itself passes null.
int OpenQueue(const char* queueName, lcl::ISetupApi* setupApi, tp7xx_printer** printer) noexcept;

} // namespace quor::capi
