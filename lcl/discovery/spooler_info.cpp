/*
 * Handles what both platforms share: an empty name ends early, any other goes to the platform's
 * QuerySpooler.
 */
#include "lcl/discovery/spooler_info.h"

namespace quor::native {

SpoolerInfo::SpoolerInfo(const wchar_t* printerName)
{
    if (printerName[0] == L'\0') {
        return;
    }
    QuerySpooler(printerName);
}

std::vector<std::wstring> ListPrintQueues() { return ListSpoolerQueues().names; }

} // namespace quor::native
