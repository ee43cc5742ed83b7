#include "net/printer_port.h"

namespace quor {

// There is no port monitor registry here: no queue has a Standard TCP/IP port yet.
std::int32_t PrinterPort::ReadValue(const wchar_t* /*valueName*/, wchar_t* /*output*/) const
{
    return 0;
}

} // namespace quor
