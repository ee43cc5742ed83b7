/*
 * Supplies the Windows wording for queue messages and for port address advice.
 */
#include "route/queue_route.h"

namespace quor::native {

std::wstring SpoolerName() { return L"the spooler"; }

std::wstring PortAddressHint()
{
    return L"give the port the printer's address (the queue's properties, Ports, Configure Port)";
}

} // namespace quor::native
