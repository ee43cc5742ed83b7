/*
 * Supplies the Winsock codes for a refused connection and a timeout, and the Win32 codes for a
 * missing file or path.
 */
#include "tools/exporter/failure_reason.h"

#include <winsock2.h>
#include <windows.h>

namespace tp7xx::exporter {

const SystemErrors& TheSystemErrors()
{
    static const SystemErrors errors{
        WSAECONNREFUSED, WSAETIMEDOUT, {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND}};
    return errors;
}

} // namespace tp7xx::exporter
