#include "tools/cli/queue_route.h"

#include <cups/cups.h>

namespace tp7xx::cli {

std::vector<std::string> ListQueueNames()
{
    // CUPS_HTTP_DEFAULT honours CUPS_SERVER and the user's own settings, as lpstat does.
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        if (dests[i].instance == nullptr && dests[i].name != nullptr) {
            names.emplace_back(dests[i].name);
        }
    }
    cupsFreeDests(count, dests);
    return names;
}

std::string SpoolerName() { return "CUPS"; }

std::string PortAddressHint()
{
    return "give the queue the printer's address as its device URI (lpadmin -p QUEUE -v "
           "socket://ADDRESS)";
}

} // namespace tp7xx::cli
