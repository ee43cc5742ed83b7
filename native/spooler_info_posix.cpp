#include "native/spooler_info.h"

namespace quor::native {

// No spooler is asked here yet, so no queue is ever found and every operation ends at once.
void SpoolerInfo::QuerySpooler(const wchar_t* /*printerName*/) {}

} // namespace quor::native
