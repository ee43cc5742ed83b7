/*
 * Supplies the Windows wording for the spooler's name and the port address hint.
 */
#include "tools/cli/queue_route.h"

namespace tp7xx::cli {

std::string SpoolerName() { return "spooler"; }

std::string PortAddressHint()
{
    return "give the port the printer's address (the queue's properties, Ports, Configure Port)";
}

} // namespace tp7xx::cli
