#pragma once
// Errors of the device protocol and of the printer access lock.
#include "common/exception.h"

namespace quor::lcl {

QUOR_DECLARE_EXCEPTION(TPException, common::Exception);
QUOR_DECLARE_EXCEPTION(PrinterBuzyException, TPException);

} // namespace quor::lcl
