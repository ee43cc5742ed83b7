/*
 * Supplies the errno values for a refused connection, a timeout and a missing device.
 */
#include "tools/exporter/failure_reason.h"

#include <cerrno>

namespace tp7xx::exporter {

const SystemErrors& TheSystemErrors()
{
    static const SystemErrors errors{ECONNREFUSED, ETIMEDOUT, {ENOENT, ENODEV, ENXIO}};
    return errors;
}

} // namespace tp7xx::exporter
