/*
 * Windows advice for a denied device and a stopped Print Spooler, returned unchanged by the shared
 * hint lookup.
 */
#include "tools/shared/error_text.h"

namespace tp7xx::cli {

std::string AccessDeniedHint()
{
    return "give this account read and write access to the printer's device (an administrator "
           "can), or run as a user who has it";
}

std::string SpoolerUnavailableHint()
{
    return "check that the Print Spooler service runs (services.msc)";
}

} // namespace tp7xx::cli
