/*
 * Declines address reuse, since a restart here binds without it.
 */
#include "tools/exporter/web/listen_socket.h"

namespace tp7xx::exporter::web {

bool ReuseAddressOnBind() { return false; }

} // namespace tp7xx::exporter::web
