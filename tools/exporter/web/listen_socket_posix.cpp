/*
 * Lets a restarted exporter bind while its old connections still linger.
 */
#include "tools/exporter/web/listen_socket.h"

namespace tp7xx::exporter::web {

bool ReuseAddressOnBind() { return true; }

} // namespace tp7xx::exporter::web
