/*
 * Linux advice for a denied device and an unreachable spooler, here CUPS; the shared hint lookup
 * returns it unchanged.
 */
#include "tools/shared/error_text.h"

namespace tp7xx::cli {

std::string AccessDeniedHint()
{
    return "add the user to the device's group (lp on Debian) and log in again: sudo usermod -aG "
           "lp USER";
}

std::string SpoolerUnavailableHint()
{
    return "check that the CUPS scheduler runs (systemctl status cups) and that CUPS_SERVER, if "
           "set, names it";
}

} // namespace tp7xx::cli
