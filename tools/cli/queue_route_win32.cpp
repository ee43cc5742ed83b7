#include "tools/cli/queue_route.h"

#include "common/unicode.h"

#include <windows.h>
#include <winspool.h>

#include <vector>

namespace tp7xx::cli {

std::vector<std::string> ListQueueNames()
{
    const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
    DWORD needed = 0;
    DWORD count = 0;
    EnumPrintersW(flags, nullptr, 4, nullptr, 0, &needed, &count);
    std::vector<std::string> names;
    if (needed == 0) {
        return names;
    }
    std::vector<BYTE> buffer(needed);
    if (!EnumPrintersW(flags, nullptr, 4, buffer.data(), needed, &needed, &count)) {
        return names;
    }
    const auto* queues = reinterpret_cast<const PRINTER_INFO_4W*>(buffer.data());
    for (DWORD i = 0; i < count; ++i) {
        if (queues[i].pPrinterName != nullptr) {
            names.push_back(quor::common::WideToUtf8(queues[i].pPrinterName));
        }
    }
    return names;
}

std::string SpoolerName() { return "spooler"; }

std::string PortAddressHint()
{
    return "give the port the printer's address (the queue's properties, Ports, Configure Port)";
}

} // namespace tp7xx::cli
