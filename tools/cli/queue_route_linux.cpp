/*
 * Supplies the Linux wording for the spooler's name and the port address hint.
 */
#include "tools/cli/queue_route.h"

namespace tp7xx::cli {

std::string SpoolerName() { return "CUPS"; }

std::string PortAddressHint()
{
    return "give the queue the printer's address as its device URI (lpadmin -p QUEUE -v "
           "socket://ADDRESS)";
}

} // namespace tp7xx::cli
