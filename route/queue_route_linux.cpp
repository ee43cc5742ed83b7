/*
 * Supplies the CUPS wording for queue messages and for advice on setting a printer's address.
 */
#include "route/queue_route.h"

namespace quor::native {

std::wstring SpoolerName() { return L"CUPS"; }

std::wstring PortAddressHint()
{
    return L"give the queue the printer's address as its device URI (lpadmin -p QUEUE -v "
           L"socket://ADDRESS)";
}

} // namespace quor::native
